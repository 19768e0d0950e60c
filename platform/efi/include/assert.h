/* assert for the firmware build: prints the failed expression and stops
   the image. */
#ifdef __cplusplus
extern "C" {
#endif
__attribute__((noreturn)) void VexaAssertFailed(const char *expression, const char *file, int line);
#ifdef __cplusplus
}
#endif

#undef assert
#ifdef NDEBUG
#define assert(expression) ((void)0)
#else
#define assert(expression) ((expression) ? (void)0 : VexaAssertFailed(#expression, __FILE__, __LINE__))
#endif

#ifndef __cplusplus
#define static_assert _Static_assert
#endif
