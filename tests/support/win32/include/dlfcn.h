// The POSIX loader calls that some tests make to see whether a library is loaded, for the Windows
// test build: over GetModuleHandleExA, LoadLibraryA, GetProcAddress and FreeLibrary. The tests
// name libraries with the POSIX suffix ".so", which stands for ".dll" here.
#pragma once

#define RTLD_NOW 2
#define RTLD_LOCAL 0
#define RTLD_NOLOAD 4

#ifdef __cplusplus
extern "C" {
#endif

// With RTLD_NOLOAD: the library when it is already loaded (counted, as dlopen does), else null.
void* dlopen(const char* name, int flags);
void* dlsym(void* library, const char* name);
int dlclose(void* library);
// The last failure's text, once; null when there was none.
char* dlerror(void);

#ifdef __cplusplus
}
#endif
