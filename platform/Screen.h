// Screen metrics: the size of the primary screen in pixels.
// Backends: win/ScreenWin.cpp; tests use a fake with a fixed size.
#pragma once

namespace qx::platform {

struct ScreenSize {
    int cx = 0;
    int cy = 0;
};

class IScreen {
public:
    virtual ~IScreen() = default;

    // Width and height of the primary screen in pixels. Any thread.
    virtual ScreenSize PrimaryScreenSize() = 0;
};

}  // namespace qx::platform
