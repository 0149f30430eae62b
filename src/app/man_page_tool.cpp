// Writes the manual page of `wrenfold` to standard output. Run by the build.

#include "app/command_line.h"
#include "app/man_page.h"

#include <iostream>

int main()
{
    std::cout << wf::cli::manPage(wf::cli::commands(), WRENFOLD_VERSION);
    return std::cout.good() ? 0 : 1;
}
