// The satellite library refuses to load as code: it can supply resources
// only when the program maps it as data, as it should.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return FALSE; }
