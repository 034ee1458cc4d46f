// The one dialog that a "close it" request from the program closes: the one opened last. A
// dialog that ends empties the slot only while the slot still holds it, so an older dialog
// ending never leaves a newer one unclosable. Main thread only, like the dialogs.
#pragma once

namespace platform {

template <class Dialog>
class LatestDialog {
  public:
    void hold(Dialog* dialog) { held_ = dialog; }
    // The dialog to close, leaving the slot empty.
    Dialog* take() {
        Dialog* d = held_;
        held_ = nullptr;
        return d;
    }
    void ended(Dialog* dialog) {
        if (held_ == dialog) held_ = nullptr;
    }
    Dialog* held() const { return held_; }

  private:
    Dialog* held_ = nullptr;
};

}  // namespace platform
