/*
 * Draws pictures into an X window from memory shared with the X server, over an xcb connection of
 * its own. Opening checks that the window takes the pixels unconverted and that the server can
 * attach the memory. Showing copies the changed part into the memory and tells the server to draw
 * it, while repainting draws again from what is already there. The reading flag ties these
 * together: a show sets it, the server's completion event clears it, and the next show waits for
 * that before writing. Without ORBA_XCB_SHM the same functions exist but open no screen.
 */
#include "frontend/qt/shm_screen.h"

#if ORBA_XCB_SHM

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

// A connection of its own, so that the server's word that it has read the memory comes to no thread of Qt's.
struct shm_screen {
    xcb_connection_t *connection = nullptr;
    xcb_gcontext_t context = 0;
    uint8_t depth = 0;
    // Extension event numbers are assigned by the server, so this is worked out when the screen is
    // opened.
    int completion_event = 0;
    xcb_shm_seg_t segment = 0;
    uint8_t *memory = nullptr;
    // In bytes; it may be more than the present picture needs.
    size_t capacity = 0;
    int width = 0; // of the picture the memory holds
    int height = 0;
    bool reading = false; // the server has yet to read the memory
    // Once set it stays set, and showing and repainting return -1 from then on.
    bool failed = false;
};

namespace
{

constexpr uint32_t red_mask = 0xff0000;
constexpr uint32_t green_mask = 0x00ff00;
constexpr uint32_t blue_mask = 0x0000ff;
constexpr int bytes_per_pixel = 4;

// xcb allocates replies, errors and events with malloc, so they go back through free().
struct event_freer {
    void operator()(void *event) const { std::free(event); }
};

template <typename T>
using reply = std::unique_ptr<T, event_freer>;

// Takes the events that have come; an error ends the use of the screen.
void take_event(shm_screen &screen, xcb_generic_event_t *event)
{
    // Type 0 marks an error. The mask 0x7f drops the top bit, which marks events sent by another
    // client.
    if (event->response_type == 0)
        screen.failed = true;
    else if ((event->response_type & 0x7f) == screen.completion_event)
        screen.reading = false;
    std::free(event);
}

void take_events(shm_screen &screen)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(screen.connection))
        take_event(screen, event);
    // A broken connection delivers no event, so it has to be asked about separately.
    if (xcb_connection_has_error(screen.connection))
        screen.failed = true;
}

// The memory may be written once the server has read what it was last told to show.
void wait_until_read(shm_screen &screen)
{
    while (screen.reading && !screen.failed) {
        xcb_generic_event_t *event = xcb_wait_for_event(screen.connection);
        // A null event here means that the connection is broken. Waiting on would never end.
        if (!event) {
            screen.failed = true;
            return;
        }
        take_event(screen, event);
    }
}

void release_memory(shm_screen &screen)
{
    if (!screen.memory)
        return;
    xcb_shm_detach(screen.connection, screen.segment);
    shmdt(screen.memory);
    screen.memory = nullptr;
    screen.capacity = 0;
}

// Memory grows but does not shrink. A picture of 384 by 272 takes 417792 bytes, and a later one of
// 320 by 200 needs 256000 and reuses them. The old segment is released before the new one is made,
// so after a failure there may be no memory at all.
[[nodiscard]] int provide_memory(shm_screen &screen, size_t size)
{
    if (size <= screen.capacity)
        return 0;
    release_memory(screen);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return -1;
    void *memory = shmat(id, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(screen.connection);
    // shmat() reports failure as -1, not null, and then the server is not asked. The check waits
    // for the server's answer, so the server has attached the segment, or refused it, before
    // IPC_RMID marks it for removal.
    const bool attached = memory != reinterpret_cast<void *>(-1) &&
                          !reply<xcb_generic_error_t>{xcb_request_check(
                              screen.connection, xcb_shm_attach_checked(screen.connection, segment, id, true))};
    // The server only reads it. The segment goes once both sides have let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        if (memory != reinterpret_cast<void *>(-1))
            shmdt(memory);
        return -1;
    }
    screen.memory = static_cast<uint8_t *>(memory);
    screen.segment = segment;
    screen.capacity = size;
    return 0;
}

// Pixels of the form 0xFFRRGGBB must go onto the window as they stand.
bool takes_pixels_as_they_are(xcb_connection_t *connection, xcb_window_t window, uint8_t &depth)
{
    const reply<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr)};
    const reply<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr)};
    if (!geometry || !attributes)
        return false;
    depth = geometry->depth;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    // With both sides little-endian, 0xFFRRGGBB lies in memory as the bytes BB, GG, RR, FF for the
    // program and the server alike.
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || std::endian::native != std::endian::little)
        return false;
    // A depth of 24 can be stored in 24 or 32 bits per pixel. Only 32 matches the four bytes of a
    // picture's pixel.
    bool whole_words = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        whole_words |= format.data->depth == depth && format.data->bits_per_pixel == 32;
    if (!whole_words)
        return false;
    for (auto root = xcb_setup_roots_iterator(setup); root.rem; xcb_screen_next(&root)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(root.data); depths.rem; xcb_depth_next(&depths)) {
            for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem; xcb_visualtype_next(&visual)) {
                // The window names its visual only by number, so the lists of all screens and
                // depths are searched for the colour masks behind it.
                if (visual.data->visual_id == attributes->visual)
                    return visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual.data->red_mask == red_mask &&
                           visual.data->green_mask == green_mask && visual.data->blue_mask == blue_mask;
            }
        }
    }
    return false;
}

// The same offset applies in the memory and in the window. A part at 10, 20 with left 5 and top 0
// is drawn at 15, 20. Only a put with tell set asks for a completion event, and a put without it
// leaves an earlier wait standing.
void put(shm_screen &screen, xcb_window_t window, const canvas_rectangle &part, int left, int top, bool tell)
{
    xcb_shm_put_image(screen.connection, window, screen.context, uint16_t(screen.width), uint16_t(screen.height),
                      uint16_t(part.x), uint16_t(part.y), uint16_t(part.width), uint16_t(part.height),
                      int16_t(left + part.x), int16_t(top + part.y), screen.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, tell,
                      screen.segment, 0);
    screen.reading |= tell;
}

} // namespace

bool shm_screen_built()
{
    return true;
}

void shm_screen_closer::operator()(shm_screen *screen) const
{
    if (screen->connection) {
        // Detaching needs the connection, so the memory goes first.
        release_memory(*screen);
        xcb_disconnect(screen->connection);
    }
    delete screen;
}

shm_screen_pointer shm_screen_open(uintptr_t window)
{
    shm_screen_pointer screen{new shm_screen};
    int number = 0;
    screen->connection = xcb_connect(nullptr, &number);
    xcb_connection_t *connection = screen->connection;
    // xcb_connect() returns an object even when it fails, so the error has to be asked for.
    if (xcb_connection_has_error(connection))
        return nullptr;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present ||
        !reply<xcb_shm_query_version_reply_t>{
            xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr)} ||
        !takes_pixels_as_they_are(connection, xcb_window_t(window), screen->depth))
        return nullptr;
    screen->completion_event = extension->first_event + XCB_SHM_COMPLETION;
    auto root = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that the display name chose: number 1 moves on once. The second
    // condition keeps the iterator on the last screen at most.
    for (; number > 0 && root.rem > 1; number--)
        xcb_screen_next(&root);
    screen->context = xcb_generate_id(connection);
    // The values must follow the order of the mask bits: the foreground, for the black areas, then
    // 0 to turn graphics exposure events off.
    const uint32_t values[] = {root.data->black_pixel, 0};
    if (reply<xcb_generic_error_t>{xcb_request_check(
            connection, xcb_create_gc_checked(connection, screen->context, xcb_window_t(window),
                                              XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values))})
        return nullptr;
    // A server on another machine cannot see this memory.
    if (provide_memory(*screen, 1) < 0)
        return nullptr;
    return screen;
}

int shm_screen_show(shm_screen &screen, uintptr_t window, const canvas_picture &picture,
                    const canvas_rectangle &changed, int left, int top)
{
    take_events(screen);
    // Comes before anything touches the memory, since providing a larger segment releases the old
    // one.
    wait_until_read(screen);
    if (screen.failed)
        return -1;
    canvas_rectangle part = changed;
    // With another size, rows begin at other places in the memory and the old contents are of no
    // use, so the whole picture is copied and not just the changed part.
    if (picture.width != screen.width || picture.height != screen.height) {
        if (provide_memory(screen, picture.pixels.size() * bytes_per_pixel) < 0) {
            screen.failed = true;
            return -1;
        }
        screen.width = picture.width;
        screen.height = picture.height;
        part = {0, 0, picture.width, picture.height};
    }
    auto *target = reinterpret_cast<uint32_t *>(screen.memory);
    for (int y = part.y; y < part.y + part.height; y++) {
        // Rows follow each other without padding. At a width of 384, the pixel at x 10 in row 2
        // has index 778.
        const uint32_t *row = picture.pixels.data() + y * picture.width;
        std::copy(row + part.x, row + part.x + part.width, target + y * picture.width);
    }
    put(screen, xcb_window_t(window), part, left, top, true);
    // xcb collects requests in a buffer, and without the flush the picture could stay there.
    xcb_flush(screen.connection);
    return 0;
}

// Only reads the shared memory, so it neither waits for the server nor asks for a completion
// event. The black areas are in window coordinates, while the part is in those of the picture.
int shm_screen_repaint(shm_screen &screen, uintptr_t window, const canvas_rectangle &part, int left, int top,
                       std::span<const canvas_rectangle> black)
{
    take_events(screen);
    if (screen.failed)
        return -1;
    std::vector<xcb_rectangle_t> rectangles;
    for (const canvas_rectangle &area : black)
        rectangles.push_back({int16_t(area.x), int16_t(area.y), uint16_t(area.width), uint16_t(area.height)});
    if (!rectangles.empty())
        xcb_poly_fill_rectangle(screen.connection, xcb_window_t(window), screen.context, uint32_t(rectangles.size()),
                                rectangles.data());
    // The width is 0 until a first picture has been shown, and then there is nothing to draw
    // again.
    if (part.width > 0 && part.height > 0 && screen.width > 0)
        put(screen, xcb_window_t(window), part, left, top, false);
    xcb_flush(screen.connection);
    return 0;
}

#else

// Empty, but a complete type, so that the closer can delete it.
struct shm_screen {
};

bool shm_screen_built()
{
    return false;
}

void shm_screen_closer::operator()(shm_screen *screen) const
{
    delete screen;
}

// Null is also the answer when a real screen cannot be opened, so callers need just one check.
shm_screen_pointer shm_screen_open(uintptr_t)
{
    return nullptr;
}

int shm_screen_show(shm_screen &, uintptr_t, const canvas_picture &, const canvas_rectangle &, int, int)
{
    return -1;
}

int shm_screen_repaint(shm_screen &, uintptr_t, const canvas_rectangle &, int, int, std::span<const canvas_rectangle>)
{
    return -1;
}

#endif
