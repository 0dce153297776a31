#include "runtime/Forms.h"

#include "runtime/Texts.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "runtime/Numeric.h"

namespace pw {

// --- Drawable ------------------------------------------------------------------

void Drawable::SetBackColor(std::uint32_t rgb) {
    // As with a persistent image, a new background colour clears the image to it.
    image_.clear(rgb);
    imageChanged(whole());
}

void Drawable::Cls() {
    image_.clear();
    imageChanged(whole());
}

void Drawable::SelectClipRgn(const Region* clip) {
    if (clip)
        clip_ = *clip;
    else
        clip_.reset();
}

// The reported rectangle ignores the clip and may be larger than what was painted; flushImage
// compares pixels before it sends anything.
void Drawable::PaintPicture(const std::uint32_t* pixels, int width, int height, int x, int y) {
    image_.paint(pixels, width, height, x, y, clip_ ? &*clip_ : nullptr);
    imageChanged({x, y, AddClamped(x, width), AddClamped(y, height)});
}

void Drawable::BitBlt(const Drawable& src, const Rect& r) {
    image_.copyRect(src.image_, r);
    imageChanged(r);
}

// At 15 twips per pixel a Width of 480 gives 32 pixels. A picture box does not override
// imageChanged, so painting on one makes no work for flush.
void PictureBox::SizeImageToControl() {
    image_.setSize(IntDiv(Width, Screen::TwipsPerPixelX()), IntDiv(Height, Screen::TwipsPerPixelY()));
}

// --- Timer ---------------------------------------------------------------------

Timer::~Timer() { detach(); }

// Ticks already due are run first, while the old interval still tells how many there are; sync
// then starts a new wait from now.
void Timer::SetInterval(int ms) {
    CatchUp();
    interval_ = ms;
    sync();
}

// CatchUp must come before enabled_ changes, because it does nothing for a stopped timer. A real
// change of state drops any batch, while enabling a running timer only restarts its wait.
void Timer::SetEnabled(bool enabled) {
    if (!enabled) CatchUp();
    if (enabled != enabled_) batch_ = asked_ = 1, caught_ = 0;
    enabled_ = enabled;
    sync();
}

void Timer::Batch(int ticks) {
    asked_ = std::max(1, ticks);
    batches_ = batches_ || asked_ > 1;
    if (firing_ || asked_ == batch_) return;  // fire() re-arms once the batch has run
    CatchUp();
    batch_ = asked_;
    caught_ = 0;
    sync();
}

void Timer::CatchUp() {
    if (batch_ <= 1 || firing_ || !enabled_ || interval_ <= 0 || id_ == 0) return;
    const std::uint64_t now = Runtime::get().platform().monotonicMs();
    // The platform timer keeps its time: the ticks run now are the batch's first ones.
    const int due =
        int(std::min<std::uint64_t>(std::uint64_t(batch_ - 1), (now - armedAt_) / std::uint64_t(interval_)));
    const int count = due - caught_;
    if (count <= 0) return;
    caught_ = due;
    const int asked = asked_;
    runTicks(count);
    asked_ = asked;  // what the batch's last tick will ask is asked then
}

void Timer::fire() {
    if (!enabled_ || !Tick) return;
    // A timer that runs batches keeps the times of its ticks: the platform may wake late
    // (on its grid), and a batch armed afresh after this one counts from when this one
    // was due, not from now, or every new batch would start that much later. A timer
    // of single ticks keeps its cadence in the platform and reads no clock.
    const std::uint64_t wasDue = due_;
    const std::uint64_t step = std::uint64_t(std::max(armedWait_, 1));
    due_ = wasDue + step;
    std::uint64_t firedAt = 0;
    const auto lateness = [&] {
        // As the platform does: a timer more than a tick late drops what it missed.
        return firedAt >= wasDue && firedAt - wasDue < std::uint64_t(interval_) ? int(firedAt - wasDue) : 0;
    };
    if (batches_) {
        firedAt = Runtime::get().platform().monotonicMs();
        if (due_ <= firedAt) due_ = firedAt + step;
        armedAt_ = firedAt - std::uint64_t(lateness());
    }
    const int count = batch_ - caught_;
    batch_ = 1;
    caught_ = 0;
    runTicks(count);
    batch_ = enabled_ ? asked_ : 1;
    // Armed short to make up for a late wake-up, it waits whole batches again from now.
    if (batch_ != armedBatch_ || (batches_ && armedWait_ != interval_ * batch_)) {
        if (!firedAt) firedAt = Runtime::get().platform().monotonicMs();  // its first batch
        sync(lateness());
    }
}

// asked_ starts at 1, so ticks that ask for nothing get a batch of one; of several requests the
// last counts. While firing_ is set, CatchUp returns at once, which keeps ticks from nesting
// through it. The loop looks at enabled_ and Tick each round because a tick may stop its own
// timer.
void Timer::runTicks(int count) {
    asked_ = 1;
    firing_ = true;
    for (int i = 0; i < count && enabled_ && Tick; ++i) Tick();
    firing_ = false;
}

void Timer::attach() { sync(); }

// Clearing id_ makes a second call harmless and lets a later attach create a new platform timer.
void Timer::detach() {
    if (id_ != 0 && Runtime::get().installed()) {
        Runtime::get().platform().destroyTimer(id_);
        Runtime::get().timerDestroyed(this);
    }
    id_ = 0;
}

void Timer::sync(int late) {
    if (!owner_.IsLoaded() || !Runtime::get().installed()) return;
    Platform& p = Runtime::get().platform();
    if (id_ == 0) {
        id_ = p.createTimer();
        Runtime::get().timerCreated(this);
    }
    const int wait = interval_ * batch_;
    late = std::clamp(late, 0, std::max(0, wait - 1));
    const bool on = enabled_ && interval_ > 0;
    armedAt_ = p.monotonicMs() - std::uint64_t(late);
    armedBatch_ = batch_;
    due_ = armedAt_ + std::uint64_t(std::max(wait, 0));
    // Set as it was, the platform timer would keep its cadence instead of waiting anew.
    if (late > 0 && on && wait - late == armedWait_) p.setTimer(id_, armedWait_, false);
    armedWait_ = wait - late;
    p.setTimer(id_, armedWait_, on);
}

// --- Form ----------------------------------------------------------------------

Form::Form(std::string name, WindowKind kind) : name_(std::move(name)), kind_(kind) {}

// Unlike Unload, this asks no OnQueryUnload and cannot be cancelled.
Form::~Form() {
    for (Timer* t : timers_) t->detach();
    if (window_ != 0 && Runtime::get().installed()) {
        Runtime::get().platform().destroyWindow(window_);
        Runtime::get().formUnloaded(this);
    }
}

void Form::ensureLoaded() {
    if (!IsLoaded()) Load();
}

// window_ is set early, so a call to Load from within OnLoad returns at once. The timers are
// attached before OnLoad runs.
void Form::Load() {
    if (IsLoaded()) return;
    Platform& p = Runtime::get().platform();
    window_ = p.createWindow(name_, kind_);
    p.setWindowRect(window_, x_, y_, w_, h_);
    image_.setSize(w_, h_);
    Runtime::get().formLoaded(this);
    // A flush before this point may have cleared the flag without reaching this form, which was
    // not yet in the list of open forms.
    if (imageDirty_) Runtime::get().imagesChanged_ = true;  // drawn on before it had a window
    for (Timer* t : timers_) t->attach();
    OnLoad();
}

void Form::Unload() {
    if (!IsLoaded()) return;
    bool cancel = false;
    OnQueryUnload(cancel);
    // The handler may itself have unloaded the form, hence the second look at IsLoaded.
    if (cancel || !IsLoaded()) return;
    for (Timer* t : timers_) t->detach();
    Runtime::get().platform().destroyWindow(window_);
    Runtime::get().formUnloaded(this);
    window_ = 0;
    visible_ = false;
    shape_.reset();
    // flushImage takes a width of 0 to mean that nothing has been presented yet, and then sends
    // the whole image.
    presented_ = Surface();
    // Pointers handed out by AddPictureBox and FindControl end here.
    controls_.clear();
}

double Form::Left() const { return double(x_) * Screen::TwipsPerPixelX(); }
double Form::Top() const { return double(y_) * Screen::TwipsPerPixelY(); }
double Form::Width() const { return double(w_) * Screen::TwipsPerPixelX(); }
double Form::Height() const { return double(h_) * Screen::TwipsPerPixelY(); }

Rect Form::pixelRect() const { return {x_, y_, AddClamped(x_, w_), AddClamped(y_, h_)}; }

// The setters pass the other values through twips and back without loss: pixel 10 at 15 twips
// reads as 150 and returns as 10.
void Form::SetLeft(double twips) { Move(twips, Top()); }
void Form::SetTop(double twips) { Move(Left(), twips); }
void Form::SetWidth(double twips) { Move(Left(), Top(), twips, Height()); }
void Form::SetHeight(double twips) { Move(Left(), Top(), Width(), twips); }

void Form::Move(double left, double top) {
    // Move(left, top, Width(), Height()) without the round trip of the size through
    // twips: every flake step comes here.
    ensureLoaded();
    const int x = IntDiv(left, Screen::TwipsPerPixelX()), y = IntDiv(top, Screen::TwipsPerPixelY());
    if (x == x_ && y == y_) return;
    x_ = x, y_ = y;
    applyRect();
}

// Loads the form if needed. Sizes below zero become 0, and a move that ends on the same whole
// pixels does not reach the platform. Only a change of size touches the image.
void Form::Move(double left, double top, double width, double height) {
    ensureLoaded();
    const int tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    const int x = IntDiv(left, tx), y = IntDiv(top, ty);
    const int w = std::max(0, IntDiv(width, tx)), h = std::max(0, IntDiv(height, ty));
    if (x == x_ && y == y_ && w == w_ && h == h_) return;
    const bool resized = w != w_ || h != h_;
    x_ = x, y_ = y, w_ = w, h_ = h;
    if (resized) {
        image_.setSize(w_, h_);
        imageChanged(whole());
    }
    applyRect();
}

void Form::applyRect() {
    if (IsLoaded()) Runtime::get().platform().setWindowRect(window_, x_, y_, w_, h_);
}

// While the program has stepped aside only visible_ changes; showOnScreen puts the window up
// later.
void Form::SetVisible(bool visible) {
    ensureLoaded();
    if (visible == visible_) return;
    if (visible) flushImage();  // never show a stale image first
    visible_ = visible;
    if (!Runtime::get().steppedAside()) Runtime::get().platform().setWindowVisible(window_, visible);
}

// There is no early return for a form already visible, so each call asks the platform to raise it
// again.
void Form::MakeTopmost() {
    ensureLoaded();
    flushImage();
    visible_ = true;
    topmost_ = true;
    if (!Runtime::get().steppedAside()) Runtime::get().platform().makeTopmost(window_);
}

// Leaves visible_ alone and skips forms that are hidden anyway. A topmost window comes back
// through makeTopmost rather than as a plain one.
void Form::showOnScreen(bool shown) {
    if (!IsLoaded() || !visible_) return;
    Platform& p = Runtime::get().platform();
    if (shown && topmost_)
        p.makeTopmost(window_);
    else
        p.setWindowVisible(window_, shown);
}

bool Form::SetWindowRgn(std::optional<Region> shape) {
    ensureLoaded();
    if (shape == shape_) return true;  // nothing new for the window system
    const bool ok = Runtime::get().platform().setWindowShape(window_, shape ? &*shape : nullptr);
    // After a refusal the old shape stays recorded, so asking again for the same shape reaches the
    // platform once more.
    if (ok) shape_ = std::move(shape);
    return ok;
}

PictureBox* Form::AddPictureBox(const std::string& name) {
    if (FindControl(name)) return nullptr;
    controls_.push_back(std::make_unique<PictureBox>(name));
    controls_.back()->Container = this;
    return controls_.back().get();
}

PictureBox* Form::FindControl(const std::string& name) {
    for (auto& c : controls_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

namespace {

// Gives each selectable item its index in flat as id: for A, a separator and a submenu holding B,
// A gets 0 and B gets 1. Separators and submenu headings get no id here, and a hidden item takes
// its whole submenu with it.
void BuildMenu(const MenuItem& item, std::vector<MenuItemModel>& out, std::vector<MenuItem*>& flat) {
    for (MenuItem* child : item.Items) {
        if (!child->Visible) continue;
        MenuItemModel m;
        m.caption = child->Caption;
        m.separator = child->IsSeparator();
        m.checked = child->Checked;
        m.enabled = child->Enabled;
        if (!child->Items.empty()) {
            BuildMenu(*child, m.children, flat);
        } else if (!m.separator) {
            m.id = int(flat.size());
            flat.push_back(child);
        }
        out.push_back(std::move(m));
    }
}

}  // namespace

void Form::PopupMenu(MenuItem& menu) {
    ensureLoaded();
    MenuModel model;
    model.name = menu.Name;
    std::vector<MenuItem*> flat;
    BuildMenu(menu, model.items, flat);
    Platform& p = Runtime::get().platform();
    // Sends pending drawing first, so the windows are up to date while the menu is open.
    Runtime::get().flush();
    const int chosen = p.popupMenu(window_, model, p.cursorPos());
    // The command runs here, before the caller goes on.
    if (chosen >= 0 && chosen < int(flat.size()) && flat[chosen]->Click) flat[chosen]->Click();
}

void Form::DragWithPointer() {
    ensureLoaded();
    Runtime::get().flush();
    const Point p = Runtime::get().platform().dragWindow(window_);
    // The window is already in its new place, so only the position is recorded and applyRect is
    // not needed.
    x_ = p.x, y_ = p.y;
}

// A timer registered before loading gets its platform timer from Load.
void Form::registerTimer(Timer* t) {
    timers_.push_back(t);
    if (IsLoaded()) t->attach();
}

void Form::unregisterTimer(Timer* t) {
    t->detach();
    timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

void Form::imageChanged(const Rect& where) {
    imageDirty_ = true;
    dirty_.add(where);
    Runtime::get().imagesChanged_ = true;
}

void Form::flushImage() {
    if (!imageDirty_ || !IsLoaded()) return;
    imageDirty_ = false;
    const DirtyRects maybe = std::exchange(dirty_, DirtyRects{});
    // Each patch on its own: what differs within it (nothing, when an earlier one that
    // took a new size or content box took everything).
    for (const Rect& where : maybe) {
        const Rect changed = image_.differingBox(presented_, &where);
        if (changed.empty()) continue;  // unchanged: nothing to send
        const bool first = presented_.width() == 0;
        presented_.takeChanges(image_, changed);
        if (first)
            Runtime::get().platform().presentImage(window_, image_);
        else
            Runtime::get().platform().presentChanged(window_, image_, changed);
    }
}

// --- Runtime -------------------------------------------------------------------

void Runtime::install(Platform& platform) {
    endRun();
    platform_ = &platform;
    forms_.clear();
    timers_.clear();
    onCloseRequested = nullptr;
    onScreenChanged = nullptr;
    onFullScreenChanged = nullptr;
    onMotionPreferenceChanged = nullptr;
    onSessionHiddenChanged = nullptr;
    onTrayActivated = nullptr;
    onTrayMenu = nullptr;
    trayItems_.clear();
    onWakeRequested = nullptr;
    dispatching_ = 0;
    inTick_ = false;
    settings_.close();
    steppedAside_ = false;
    platform.setClient(this);
    SetLanguage(platform.userLanguage());
}

Platform& Runtime::platform() { return *platform_; }

Runtime::Dispatch::~Dispatch() {
    r_.inTick_ = tickBefore_;
    if (--r_.dispatching_ == 0) r_.settings_.commit();
}

void Runtime::wakeRequested() {
    Dispatch d(*this);
    if (onWakeRequested) onWakeRequested();
}

// Turns the screen pixel into twips from the form's corner: x 110 on a form at 100 gives 150 at 15
// twips per pixel. A window not in the list is ignored.
void Runtime::mouseDown(WindowId window, int button, Point screen) {
    Dispatch d(*this);
    for (Form* f : forms_) {
        if (f->hwnd() != window) continue;
        const int tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
        const Rect r = f->pixelRect();
        f->OnMouseDown(button, 0, (double(screen.x) - r.left) * tx, (double(screen.y) - r.top) * ty);
        return;
    }
}

void Runtime::timerTick(TimerId timer) {
    Dispatch d(*this, true);
    // Backends number their timers as they are made, one apart, and the list is in
    // that order: the timer is most likely where its number puts it.
    const std::size_t guess = timers_.empty() ? 0 : std::size_t(timer - timers_.front().first);
    if (guess < timers_.size() && timers_[guess].first == timer) {
        timers_[guess].second->fire();
        return;
    }
    for (const auto& [id, t] : timers_) {
        if (id == timer) {
            t->fire();
            return;
        }
    }
}

void Runtime::closeRequested() {
    Dispatch d(*this);
    if (onCloseRequested) onCloseRequested();
}

void Runtime::screenChanged() {
    Dispatch d(*this);
    if (onScreenChanged) onScreenChanged();
}

void Runtime::fullScreenChanged() {
    Dispatch d(*this);
    if (onFullScreenChanged) onFullScreenChanged();
}

void Runtime::motionPreferenceChanged() {
    Dispatch d(*this);
    if (onMotionPreferenceChanged) onMotionPreferenceChanged();
}

void Runtime::sessionHiddenChanged() {
    Dispatch d(*this);
    if (onSessionHiddenChanged) onSessionHiddenChanged();
}

void Runtime::trayActivated() {
    Dispatch d(*this);
    if (onTrayActivated) onTrayActivated();
}

MenuModel Runtime::trayMenu() {
    MenuModel model;
    trayItems_.clear();
    MenuItem* root = onTrayMenu ? onTrayMenu() : nullptr;
    if (!root) return model;
    model.name = root->Name;
    BuildMenu(*root, model.items, trayItems_);
    return model;
}

void Runtime::trayMenuChosen(int id) {
    Dispatch d(*this);
    // An id of the menu built last; the desktop may answer long after, or twice.
    if (id < 0 || id >= int(trayItems_.size())) return;
    MenuItem* item = trayItems_[std::size_t(id)];
    trayItems_.clear();
    if (item->Click) item->Click();
}

void Runtime::StepAside(bool aside) {
    if (aside == steppedAside_) return;
    // Set before the walk, so that SetVisible and MakeTopmost already see the new state.
    steppedAside_ = aside;
    for (Form* f : std::vector<Form*>(forms_)) f->showOnScreen(!aside);
}

void Runtime::flush() {
    // A handler may unload forms while we walk; walk a copy. Every yield of every
    // flake step flushes, so the copy's room is kept (a nested flush makes its own).
    // Most yields come after no drawing at all.
    if (!imagesChanged_) return;
    // Cleared before the walk, so that drawing done during it raises the flag again for the next
    // flush.
    imagesChanged_ = false;
    if (inFlush_) {
        for (Form* f : std::vector<Form*>(forms_)) f->flushImage();
        return;
    }
    inFlush_ = true;
    flushing_.assign(forms_.begin(), forms_.end());
    for (Form* f : flushing_) f->flushImage();
    inFlush_ = false;
}

void Runtime::yield() {
    if (inTick_) {
        flush();
        return;
    }
    platform().doEvents();
}

void Runtime::formLoaded(Form* form) { forms_.push_back(form); }

void Runtime::formUnloaded(Form* form) { forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end()); }

void Runtime::timerCreated(Timer* timer) { timers_.emplace_back(timer->id(), timer); }

// Ticks may add or remove entries in timers_, so the pointers are copied first. The Timer objects
// themselves must live until the loop ends.
void Runtime::CatchUpTimers() {
    std::vector<Timer*> all;
    for (const auto& entry : timers_) all.push_back(entry.second);
    for (Timer* t : all) t->CatchUp();
}

void Runtime::timerDestroyed(Timer* timer) {
    std::erase_if(timers_, [&](const auto& entry) { return entry.second == timer; });
}

// --- Screen, App and the rest ----------------------------------------------------

namespace Screen {
// Pixels times twips per pixel: 1920 pixels at 15 make 28800 twips.
double Width() { return double(Runtime::get().platform().screenWidth()) * TwipsPerPixelX(); }
double Height() { return double(Runtime::get().platform().screenHeight()) * TwipsPerPixelY(); }
double WorkAreaHeight() { return double(Runtime::get().platform().workAreaHeight()) * TwipsPerPixelY(); }
std::vector<Monitor> Monitors() { return Runtime::get().platform().monitors(); }
std::vector<Rect> FullScreenAreas() { return Runtime::get().platform().fullScreenAreas(); }
void SetScale(int scale) { Runtime::get().platform().setScale(scale); }
int TwipsPerPixelX() { return Runtime::get().platform().twipsPerPixelX(); }
int TwipsPerPixelY() { return Runtime::get().platform().twipsPerPixelY(); }
}  // namespace Screen

namespace App {
std::string Path() { return Runtime::get().platform().exeFolder(); }
std::string EXEName() { return Runtime::get().platform().exeName(); }
std::string Title() { return "PWK"; }
}  // namespace App

std::string TodayMMDD() { return Runtime::get().platform().todayMMDD(); }
void DoEvents() { Runtime::get().yield(); }
void SleepMs(int ms) { Runtime::get().platform().sleep(ms); }
void End() {
    // What the last command wrote; a run whose settings could not be saved anywhere
    // does not end as a success.
    const bool saved = Runtime::get().settings().commit();
    Runtime::get().platform().endProgram(saved ? 0 : 1);
    std::abort();  // endProgram never returns; this keeps End's promise if a backend's did
}

// Pending drawing goes out first, since the box may stay open for long.
MessageAnswer MsgBox(const std::string& text, MessageButtons buttons, const std::string& title) {
    Runtime::get().flush();
    return Runtime::get().platform().messageBox(text, title, buttons);
}

void ShowDialog(const DialogModel& dialog) {
    Runtime::get().flush();
    Runtime::get().platform().showDialog(dialog);
}

}  // namespace pw
