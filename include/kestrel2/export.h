/* Conventions shared by every public header of the KESTREL2 driver.
 *
 * KESTREL2_API marks a function that the shared library exports with its plain C name. Every
 * function is called from one thread at a time unless its header says otherwise; records answered
 * by value belong to the caller; a service id of HANDLE_ECOM_NO_SERVICE (0xFFFF, kestrel2/rpc.h) in
 * a HandleECom means "no connection". */
#ifndef KESTREL2_EXPORT_H
#define KESTREL2_EXPORT_H

#if defined(_WIN32) && defined(KESTREL2_BUILDING)
#define KESTREL2_API __declspec(dllexport)
#elif defined(_WIN32)
/* A caller of the DLL reaches its functions through the import table, so that the address of a
 * codec it passes (to call_indirect_xdr_func, say) is the DLL's own function. */
#define KESTREL2_API __declspec(dllimport)
#else
#define KESTREL2_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define KESTREL2_EXTERN_C extern "C"
#else
#define KESTREL2_EXTERN_C
#endif

#endif
