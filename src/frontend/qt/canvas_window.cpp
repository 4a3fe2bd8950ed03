/*
 * Shows the emulated picture in a Qt window and passes the window's keys, mouse, focus and
 * activation on to the machine. The installed hooks reach one global window, so canvas_open has to
 * come before the hooks that use it. A changed canvas leads on the window thread to take_picture,
 * which fetches a finished picture and either puts it straight onto the X server or asks Qt for a
 * repaint. The window keeps layout and video mode and hands both to the view, whose
 * picture_to_view is the one place that turns them into scale and position, for painting and mouse
 * alike.
 */
#include "frontend/qt/canvas_window.h"

#include "arch/os2/frontend.h"
#include "arch/os2/kbd_os2.h"
#include "arch/os2/mouse_os2.h"
#include "arch/os2/vsync_os2.h"
#include "frontend/qt/dialogs.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/shm_screen.h"
#include "frontend/qt/widgets.h"
#include "frontend/qt/window_thread.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace
{

// In warp mode pictures come faster than any screen shows them.
constexpr std::chrono::milliseconds shortest_repaint_interval{8};

// Serves presses and releases alike, as the event's type tells them apart. The character is 0
// unless the key gives exactly one printable character: "a" gives 97, while Return, whose text is
// a control character, gives 0 and is known by its scan code alone.
key_message message_of(const QKeyEvent &event)
{
    const QString text = event.text();
    return {
        .scan_code = key_scan_code(event),
        .pressed = event.type() == QEvent::KeyPress,
        .character = uint8_t(text.size() == 1 && text[0].isPrint() ? text[0].toLatin1() : 0),
        .shift = event.modifiers().testFlag(Qt::ShiftModifier),
        .alt = event.modifiers().testFlag(Qt::AltModifier),
    };
}

// Paints from a picture that the emulation has finished with, so that the emulation never waits for the screen.
class canvas_view : public QWidget
{
public:
    canvas_view()
    {
        // Qt no longer clears the background, so each paint has to cover the whole exposed area
        // itself, black borders included.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt reports moves only while a button is held down.
        setMouseTracking(true);
        main_menu_fill(*popup_);
        // A single-shot timer is no longer active when its timeout is delivered, so the call of
        // take_picture that it makes gets past the isActive test there.
        rest_.setSingleShot(true);
        rest_.setTimerType(Qt::PreciseTimer);
        rest_.callOnTimeout([this] { take_picture(); });
        // A window of its own on the X server, for pictures put there without Qt.
        if (shm_screen_built() && QGuiApplication::platformName() == "xcb")
            setAttribute(Qt::WA_NativeWindow);
    }

    void arrange(const canvas_layout &layout, const std::optional<video_mode> &mode)
    {
        layout_ = layout;
        mode_ = mode;
        update_pointer();
        // Comes after the layout and the mode are stored, since on_screen judges by the transform
        // made from them.
        choose_painter();
        update();
    }

    // A picture that comes before the rest since the last one is over waits for its end.
    void take_picture()
    {
        // The call that is already pending will fetch the picture, so calls in the meantime can be
        // dropped.
        if (rest_.isActive())
            return;
        const auto rested = std::chrono::steady_clock::now() - last_taken_;
        if (rested < shortest_repaint_interval) {
            // Rounded up so that the timer doesn't fire inside the interval. After 5.3 ms of rest
            // 2.7 ms remain and the timer gets 3; with 2 it would come too early and need a second
            // wait.
            rest_.start(std::chrono::ceil<std::chrono::milliseconds>(shortest_repaint_interval - rested));
            return;
        }
        const canvas_rectangle changed = video_os2_take_picture(picture_);
        // An empty rectangle means that there is nothing new. The time of the last picture then
        // stays, so no new rest begins.
        if (changed.width == 0)
            return;
        last_taken_ = std::chrono::steady_clock::now();
        if (on_screen()) {
            // Without scaling, the picture's origin in the view is all that the X server needs to
            // place it.
            const QPoint corner = picture_to_view().map(QPoint{0, 0});
            const canvas_rectangle whole{0, 0, picture_->width, picture_->height};
            if (shm_screen_show(*screen_, winId(), *picture_, screen_behind_ ? whole : changed, corner.x(),
                                corner.y()) == 0) {
                screen_behind_ = false;
                return;
            }
            // A failed transfer gives up the direct way, and the same picture then goes on to Qt
            // below.
            leave_screen();
        }
        // Qt shows this picture, so the direct way has missed it and must send a whole one when it
        // is next used.
        screen_behind_ = true;
        const QRectF area(changed.x, changed.y, changed.width, changed.height);
        // The mapped area is rounded outwards, so that a view pixel only partly covered is
        // repainted too. At scale 1.5 with no offset, picture column 1 covers 1.5 to 3, and view
        // columns 1 and 2 are updated.
        update(picture_to_view().mapRect(area).toAlignedRect());
    }

private:
    // A picture at its own size goes straight onto the X server's screen where it can; Qt paints every other.
    bool on_screen() const { return screen_ && picture_to_view().type() <= QTransform::TxTranslate; }

    // Keeps Qt's paint attribute in step with on_screen, and must run after whatever can change
    // the scale or the screen. After a switch in either direction the next direct output sends the
    // whole picture.
    void choose_painter()
    {
        if (on_screen() != testAttribute(Qt::WA_PaintOnScreen)) {
            setAttribute(Qt::WA_PaintOnScreen, on_screen());
            screen_behind_ = true;
        }
    }

    // This is final for the view: screen_tried_ stays set, so showEvent doesn't open the screen
    // again. The screen is dropped first, so that choose_painter finds on_screen false and hands
    // painting back to Qt.
    void leave_screen()
    {
        screen_.reset();
        choose_painter();
        update();
    }

    QPaintEngine *paintEngine() const override
    {
        // Qt expects a null engine from a widget that paints on the screen by itself; otherwise
        // the normal engine is needed for QPainter.
        return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
    }

    void showEvent(QShowEvent *) override
    {
        // Opening needs the view's own native window, and is tried just once, whether or not it
        // succeeds.
        if (!testAttribute(Qt::WA_NativeWindow) || screen_tried_)
            return;
        screen_tried_ = true;
        screen_ = shm_screen_open(winId());
        choose_painter();
    }

    // In full screen the scale depends on the view's size, so a resize can bring the picture to
    // its own size or away from it.
    void resizeEvent(QResizeEvent *) override { choose_painter(); }

    // Answers an expose without Qt. A picture that the direct way has not yet sent goes out whole;
    // otherwise only the exposed part is repeated. What lies outside the picture becomes a list of
    // black rectangles, which without a picture is the entire region.
    void paint_on_screen(const QRegion &region)
    {
        const QRect place =
            picture_ ? picture_to_view().mapRect(QRect(0, 0, picture_->width, picture_->height)) : QRect{};
        std::vector<canvas_rectangle> black;
        for (const QRect &part : region.subtracted(place))
            black.push_back({part.x(), part.y(), part.width(), part.height()});
        canvas_rectangle part;
        if (picture_ && screen_behind_) {
            const canvas_rectangle whole{0, 0, picture_->width, picture_->height};
            if (shm_screen_show(*screen_, winId(), *picture_, whole, place.x(), place.y()) < 0)
                return leave_screen();
            screen_behind_ = false;
        } else if (picture_) {
            // Clipped to the picture first, then moved into its coordinates: with the picture at
            // 50,20, an exposed area that begins at 60,25 begins at 10,5 of the picture.
            const QRect shown = region.boundingRect().intersected(place).translated(-place.topLeft());
            part = {shown.x(), shown.y(), shown.width(), shown.height()};
        }
        if (shm_screen_repaint(*screen_, winId(), part, place.x(), place.y(), black) < 0)
            leave_screen();
    }

    // In full screen the video mode fills the view as far as its shape allows, with the picture at its centre.
    QTransform picture_to_view() const
    {
        // The smaller ratio is taken so that the whole mode fits. A 320 by 200 layout with stretch
        // 2, in an 800 by 600 mode on a 1920 by 1200 view, has ratios 2.4 and 2, hence scale 4.
        // The picture is then 1280 by 800 and starts at 320,200.
        double scale = layout_.stretch;
        if (mode_)
            scale *= std::min(double(width()) / mode_->width, double(height()) / mode_->height);
        // Whole offsets keep an unscaled picture on pixel boundaries: 321 columns in a view of 400
        // start at 39, not at 39.5.
        const double left = std::floor((width() - scale * layout_.width) / 2);
        const double top = std::floor((height() - scale * layout_.height) / 2);
        return QTransform::fromTranslate(left, top).scale(scale, scale);
    }

    void update_pointer() { setCursor(mode_ || mouse_os2_hides_pointer() ? Qt::BlankCursor : Qt::ArrowCursor); }

    // Only what lies around the picture is filled.
    void paintEvent(QPaintEvent *event) override
    {
        if (testAttribute(Qt::WA_PaintOnScreen))
            return paint_on_screen(event->region());
        QPainter painter{this};
        const QTransform transform = picture_to_view();
        const QRect place = picture_ ? transform.mapRect(QRect(0, 0, picture_->width, picture_->height)) : QRect{};
        for (const QRect &part : QRegion{event->rect()}.subtracted(place))
            painter.fillRect(part, Qt::black);
        if (!picture_)
            return;
        // The image only wraps the pixels without copying them, so picture_ has to hold the
        // picture until drawing is done.
        const QImage image{reinterpret_cast<const uchar *>(picture_->pixels.data()), picture_->width, picture_->height,
                           QImage::Format_RGB32};
        if (transform.type() == QTransform::TxTranslate) {
            painter.drawImage(place.topLeft(), image);
            return;
        }
        painter.setTransform(transform);
        painter.drawImage(0, 0, image);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Qt marks the repeated presses and releases of a held key; dropping both leaves the
        // machine one press and one release.
        if (!event->isAutoRepeat())
            kbd_os2_process_char(message_of(*event));
    }

    void keyReleaseEvent(QKeyEvent *event) override { keyPressEvent(event); }
    void focusInEvent(QFocusEvent *) override { kbd_os2_focus_changed(true); }
    void focusOutEvent(QFocusEvent *) override { kbd_os2_focus_changed(false); }

    // Tab is a key of the C64.
    bool focusNextPrevChild(bool) override { return false; }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Goes back from the view to the picture and then up to the stretched size, which is the
        // range passed along with it. In the example of picture_to_view, the view's centre 960,600
        // becomes 160,100 and then 320,200 of 640 by 400.
        const QPointF place = picture_to_view().inverted().map(event->position()) * layout_.stretch;
        const window_size size = layout_.stretched_size();
        mouse_os2_move(int(place.x()), int(place.y()), size.width, size.height);
        // Whether the mouse code hides the pointer can change between moves, so it is asked again
        // each time.
        update_pointer();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The right button opens the menu only when the layout has no menu bar. With a bar, even
        // one hidden by full screen, it belongs to the machine.
        if (event->button() == Qt::RightButton && !layout_.menu_bar)
            popup_->popup(event->globalPosition().toPoint());
        else
            pass_button(*event, true);
    }

    void mouseReleaseEvent(QMouseEvent *event) override { pass_button(*event, false); }

    static void pass_button(const QMouseEvent &event, bool pressed)
    {
        if (event.button() == Qt::LeftButton || event.button() == Qt::RightButton)
            mouse_os2_button(event.button() == Qt::LeftButton ? mouse_button::left : mouse_button::right, pressed);
    }

    canvas_layout layout_;
    std::optional<video_mode> mode_;
    // Shared ownership keeps the pixels alive for repaints until take_picture puts another picture
    // here.
    std::shared_ptr<const canvas_picture> picture_;
    std::chrono::steady_clock::time_point last_taken_;
    QTimer rest_;
    QMenu *popup_ = new QMenu{this};
    shm_screen_pointer screen_;
    bool screen_tried_ = false;
    bool screen_behind_ = true; // of the picture
};

// The top-level window around the view and the menu bar. It owns the choice between desktop and
// full screen: its size, its window state and whether the bar shows all follow from layout_ and
// mode_.
class canvas_window : public QWidget
{
public:
    explicit canvas_window(const canvas_layout &layout) : layout_(layout)
    {
        setWindowFlag(Qt::FramelessWindowHint, layout.border == window_border::none);
        auto *column = new QVBoxLayout{this};
        column->setContentsMargins({});
        column->setMenuBar(bar_);
        column->addWidget(view_);
        main_menu_fill(*bar_);
        main_menu_add_accelerators(*this);
        // The bar's focus events are watched from here, and the menus below are looked up after
        // the bar was filled, since only menus that exist by then are found.
        bar_->installEventFilter(this);
        for (const QMenu *menu : bar_->findChildren<QMenu *>())
            connect(menu, &QMenu::aboutToHide, this, [this] { give_keys_back_soon(); });
        drag_drop_accept(this);

        // These keys work together with Alt, which add_key adds. The layout is read when the key
        // is pressed, so later changes of it count.
        add_key(Qt::Key_Home, [this] { fullscreen_toggle(layout_.stretched_size()); });
        add_key(Qt::Key_PageUp, [this] { fullscreen_change_refresh_rate(layout_.stretched_size(), 1); });
        add_key(Qt::Key_PageDown, [this] { fullscreen_change_refresh_rate(layout_.stretched_size(), -1); });
        arrange();
        view_->setFocus();
    }

    canvas_view &view() { return *view_; }

    void set_layout(const canvas_layout &layout)
    {
        layout_ = layout;
        arrange();
        fullscreen_switch_mode(layout_.stretched_size());
    }

    void set_mode(const std::optional<video_mode> &mode)
    {
        // Worked out before mode_ is overwritten. A change from one mode to another is neither
        // entering nor leaving, so the saved place on the desktop is not replaced by the
        // full-screen one.
        const bool entering = mode && !mode_;
        const bool leaving = !mode && mode_;
        mode_ = mode;
        // Lifts the fixed size before the window is asked to grow, and on the way back sets it
        // again before the old place is restored.
        arrange();
        setWindowState(windowState().setFlag(Qt::WindowFullScreen, mode.has_value()));
        // Only a window manager acts on that state; without one, the window covers the screen by itself.
        if (window_manager_runs())
            return;
        if (entering) {
            place_on_desktop_ = geometry();
            setGeometry(screen()->geometry());
        } else if (leaving && place_on_desktop_) {
            // The exchange empties the saved place, so it is used for one return only.
            setGeometry(*std::exchange(place_on_desktop_, {}));
        }
    }

private:
    void add_key(Qt::Key key, const std::function<void()> &action)
    {
        (new QShortcut{Qt::ALT | key, this, action})->setAutoRepeat(false);
    }

    // On the desktop the window is just as large as its contents.
    void arrange()
    {
        view_->arrange(layout_, mode_);
        bar_->setVisible(layout_.menu_bar && !mode_);
        if (mode_) {
            // A fixed size is a minimum and a maximum at once, and both would keep the window from
            // covering the screen.
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        } else {
            const auto [width, height] = layout_.stretched_size();
            // The bar's height depends on the width it is given, so it is asked for exactly the
            // window's width.
            setFixedSize(width, height + (layout_.menu_bar ? bar_->heightForWidth(width) : 0));
        }
    }

    // A menu left with Escape leaves the bar with the keyboard, where Return would open it again. The keys belong to
    // the machine whenever no menu is open.
    void give_keys_back_soon()
    {
        // Waits until the events at hand are dealt with. When the user moves from one menu to the
        // next, the new one is open by then and the focus is left alone.
        QTimer::singleShot(0, this, [this] {
            if (!QApplication::activePopupWidget() && bar_->hasFocus())
                view_->setFocus();
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == bar_ && event->type() == QEvent::FocusIn)
            give_keys_back_soon();
        // The event is only watched; the bar still receives it.
        return false;
    }

    void changeEvent(QEvent *event) override
    {
        if (event->type() != QEvent::ActivationChange)
            return;
        if (QApplication::activeWindow() == this)
            fullscreen_window_activated(layout_.stretched_size());
        else
            fullscreen_window_deactivated();
    }

    void closeEvent(QCloseEvent *) override { video_os2_window_closed(); }

    canvas_layout layout_;
    std::optional<video_mode> mode_;
    std::optional<QRect> place_on_desktop_; // while it covers the screen without a window manager
    QMenuBar *bar_ = new QMenuBar{this};
    canvas_view *view_ = new canvas_view;
};

// Becomes null by itself when the window is destroyed.
QPointer<canvas_window> window;

// Empty when there is no primary screen. The rate is rounded, so 59.94 Hz is reported as 60. The
// lambda writes to a local variable, so the call must have finished before the return.
std::optional<video_mode> desktop_mode()
{
    std::optional<video_mode> mode;
    window_thread_call([&] {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            mode = {0, screen->size().width(), screen->size().height(), qRound(screen->refreshRate())};
    });
    return mode;
}

unsigned open_window(const std::string &title, const canvas_layout &layout)
{
    unsigned id = 0;
    window_thread_call([&] {
        window = new canvas_window{layout};
        window->setWindowTitle(QString::fromStdString(title));
        set_main_window(*window);
        window->show();
        window->activateWindow();
        id = unsigned(window->winId());
    });
    return id;
}

} // namespace

void canvas_window_install()
{
    frontend.desktop_mode = desktop_mode;
    // Unlike its neighbours this one touches the window directly, so it has to be called on the
    // window thread.
    frontend.show_video_mode = [](const std::optional<video_mode> &mode) { window->set_mode(mode); };
    frontend.canvas_open = open_window;
    frontend.canvas_set_layout = [](const canvas_layout &layout) {
        // The layout is captured by value, because the posted work can run after the caller's
        // object is gone.
        window_thread_post([layout] { window->set_layout(layout); });
    };
    frontend.canvas_set_title = [](const std::string &title) {
        window_thread_post([title] { window->setWindowTitle(QString::fromStdString(title)); });
    };
    frontend.canvas_changed = [] { window_thread_post([] { window->view().take_picture(); }); };
}
