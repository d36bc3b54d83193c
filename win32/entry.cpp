// The process entry point: hands over to the one application object.
#include <windows.h>

#include "app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return win32::App::Current()->Run(instance);
}
