/* How the library's public functions are declared: C linkage, and exported when ZAG5.DLL is
 * built. Installed with the public headers as <zag5/platform/library_api.h>. */
#ifndef ZAG5_LIBRARY_API_H
#define ZAG5_LIBRARY_API_H

#ifdef __cplusplus
#define ZAG5_EXTERN extern "C"
#else
#define ZAG5_EXTERN extern
#endif

#if defined(_WIN32) && defined(ZAG5_BUILDING_DLL)
#define ZAG5_API ZAG5_EXTERN __declspec(dllexport)
#else
#define ZAG5_API ZAG5_EXTERN
#endif

#endif
