// X11 global shortcuts: passive key grabs on the root window, by physical keycode.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/result.h"
#include "framework/shortcut.h"

namespace framework {

class AppCore;

class ShortcutGrabber {
public:
    explicit ShortcutGrabber(std::shared_ptr<AppCore> core);
    ~ShortcutGrabber();
    Status grab(const Shortcut& s);
    Status ungrab(const Shortcut& s);
    bool is_grabbed(const Shortcut& s) const;
    void release_all();

    // Called by the event filter (main).
    void key_event(int keycode, unsigned state, bool pressed);

private:
    std::weak_ptr<AppCore> core_;
    std::map<std::string, Shortcut> grabbed_;  // by text
    std::map<int, Shortcut> down_;              // keycode -> the shortcut its press matched
    bool available_ = false;
};

}  // namespace framework
