/*
 * Ties a uniquely named folder on disk to the lifetime of an object.
 */
#include "support/temporary_directory.h"

#include <stdexcept>
#include <stdlib.h>
#include <string>

namespace wf {

TemporaryDirectory::TemporaryDirectory()
{
    std::string pattern
        = (std::filesystem::temp_directory_path() / "wrenfold-test-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so `pattern` must be writable and
    // afterwards holds the real path.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // The error_code overload reports failures without throwing filesystem_error, which would
    // terminate the program if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace wf
