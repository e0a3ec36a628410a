// The stack unwinder that exceptions need, loaded at the first exception.
// The program carries libstdc++ in itself, whose throws and handlers call
// libgcc_s's unwinder; linked to the program, that library is mapped, bound
// and set up at every start (a tenth of a millisecond, a score of cpuid
// traps under a hypervisor among it) by runs that never throw. These
// functions stand in for its own and call them, the library opened the
// first time one is called. The program exports them, so a module's C++
// runtime (which brings libgcc_s with it) comes through them too: every
// frame is unwound by the one unwinder, as exceptions that cross between a
// module and the program need.
#include <dlfcn.h>
#include <unwind.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The function of libgcc_s by that name; ends the process when the library
// or the function is missing, as the loader would have at the start.
template <typename Function>
Function* Unwinder(Function*, const char* name) {
  static void* const kLibrary = [] {
    void* l = dlopen("libgcc_s.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!l) {
      const char* why = dlerror();
      std::fprintf(stderr, "picbrowse: cannot load libgcc_s.so.1: %s\n", why ? why : "unknown error");
      std::abort();
    }
    return l;
  }();
  void* f = dlsym(kLibrary, name);
  if (!f) {
    std::fprintf(stderr, "picbrowse: libgcc_s.so.1 has no %s\n", name);
    std::abort();
  }
  return reinterpret_cast<Function*>(f);
}

}  // namespace

// Each looks its function up once; the calls pass straight on.
#define PICBROWSE_UNWINDER(name) static auto* const kReal = Unwinder(&name, #name)

extern "C" {

_Unwind_Reason_Code _Unwind_RaiseException(_Unwind_Exception* exception) {
  PICBROWSE_UNWINDER(_Unwind_RaiseException);
  return kReal(exception);
}

void _Unwind_Resume(_Unwind_Exception* exception) {
  PICBROWSE_UNWINDER(_Unwind_Resume);
  kReal(exception);
}

_Unwind_Reason_Code _Unwind_Resume_or_Rethrow(_Unwind_Exception* exception) {
  PICBROWSE_UNWINDER(_Unwind_Resume_or_Rethrow);
  return kReal(exception);
}

void _Unwind_DeleteException(_Unwind_Exception* exception) {
  PICBROWSE_UNWINDER(_Unwind_DeleteException);
  kReal(exception);
}

void* _Unwind_GetLanguageSpecificData(_Unwind_Context* context) {
  PICBROWSE_UNWINDER(_Unwind_GetLanguageSpecificData);
  return kReal(context);
}

_Unwind_Ptr _Unwind_GetRegionStart(_Unwind_Context* context) {
  PICBROWSE_UNWINDER(_Unwind_GetRegionStart);
  return kReal(context);
}

_Unwind_Ptr _Unwind_GetDataRelBase(_Unwind_Context* context) {
  PICBROWSE_UNWINDER(_Unwind_GetDataRelBase);
  return kReal(context);
}

_Unwind_Ptr _Unwind_GetTextRelBase(_Unwind_Context* context) {
  PICBROWSE_UNWINDER(_Unwind_GetTextRelBase);
  return kReal(context);
}

_Unwind_Ptr _Unwind_GetIPInfo(_Unwind_Context* context, int* beforeInstruction) {
  PICBROWSE_UNWINDER(_Unwind_GetIPInfo);
  return kReal(context, beforeInstruction);
}

void _Unwind_SetGR(_Unwind_Context* context, int index, _Unwind_Word value) {
  PICBROWSE_UNWINDER(_Unwind_SetGR);
  kReal(context, index, value);
}

void _Unwind_SetIP(_Unwind_Context* context, _Unwind_Ptr value) {
  PICBROWSE_UNWINDER(_Unwind_SetIP);
  kReal(context, value);
}

}  // extern "C"
