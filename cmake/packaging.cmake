# The Debian package (`cpack -G DEB`, driven by scripts/package). Everything the install rules
# put under the prefix goes in; the shared-library dependencies are computed by dpkg-shlibdeps
# from the program itself, and only what it loads at run time without linking is listed here.
set(CPACK_PACKAGE_NAME wrenfold)
set(CPACK_PACKAGE_VENDOR "Wrenfold")
set(CPACK_PACKAGE_CONTACT "The Wrenfold developers <hello@wrenfold.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard history for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "Wrenfold records every copy other programs make (text, rich text, images with text
recognition, files, PDFs, URLs), marks and masks secrets, can keep the history in a
file encrypted with a key in the desktop keyring, and gives entries back through the
tray menu, the session bus and the wrenfold command.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://wrenfold.app")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plug-ins, so dpkg-shlibdeps cannot see them: TIFF images on the clipboard, and the
# QML modules the picker and the windows import (QtQuick, Controls with the Fusion style,
# Layouts, and the modules these import in turn).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, qml6-module-qtquick, \
qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-templates, \
qml6-module-qtquick-layouts, qml6-module-qtqml-workerscript")
# A Secret Service keeps the history's key; text recognition needs at least English data.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager | keepassxc, tesseract-ocr-eng")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "tesseract-ocr-deu, tesseract-ocr-fra, tesseract-ocr-spa, tesseract-ocr-jpn, tesseract-ocr-kor, tesseract-ocr-chi-tra")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
