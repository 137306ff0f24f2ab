#include "com_apartment.h"

#include <objbase.h>

namespace win32host {

ComApartment::ComApartment()
    // S_FALSE (already a single-threaded apartment) also counts, and must be balanced as well.
    : _entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (_entered) {
        CoUninitialize();
    }
}

} // namespace win32host
