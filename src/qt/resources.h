#ifndef TOVALINT_QT_RESOURCES_H
#define TOVALINT_QT_RESOURCES_H

// The resource bundle (fonts, icons, images, the spinner movie and the catalogues under ":/"), compiled by rcc
// from res/tovalint.qrc.in. Its static initializer registers it when the program starts, but the linker keeps
// that initializer only when something names these functions: the program's entry point calls qInitResources()
// first thing. Both return 1; a second registration of the bundle is ignored.
int qInitResources();
int qCleanupResources();

#endif
