#pragma once

namespace win32host {

// The calling thread as a single-threaded COM apartment, for as long as this object lives. The window, its
// message loop and the web view all run on that thread.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    // False when the thread already was in another kind of apartment; nothing is undone then.
    bool entered() const { return _entered; }

private:
    bool _entered = false;
};

} // namespace win32host
