// Another X client holding a key combination: grabs <keycode> <modifiers> on
// the root window of $DISPLAY, prints "grabbed" (or "refused <code>"), and
// keeps the grab until it is ended.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <keycode> <modifiers>\n", argv[0]);
        return 2;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto keyCode = static_cast<xcb_keycode_t>(std::atoi(argv[1]));
    const auto modifiers = static_cast<uint16_t>(std::atoi(argv[2]));
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_grab_key_checked(connection, 1, screen->root, modifiers, keyCode,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    if (error) {
        std::printf("refused %d\n", error->error_code);
        std::fflush(stdout);
        return 1;
    }
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
