// orvek-window-tool: finds the top-level window of a process (by _NET_WM_PID) on the current X display and
//   close <pid>                 sends it WM_DELETE_WINDOW, as a window manager's close button would;
//   screenshot <pid> <out.png>  saves its contents as a PNG;
//   wait <pid> <seconds>        waits until the process has mapped a window;
//   title <pid>                 prints its title;
//   key <pid> <keysym>...       gives it the keyboard focus and presses and releases each key in turn
//                               (X keysym names: Return, Escape, grave, r ...), as a user would (XTest);
//   click <pid> <x> <y>         moves the pointer to the window's (x, y) and clicks the left button;
//   drag <pid> <x> <y> <x2> <y2>  presses the left button at (x, y), moves to (x2, y2) over a second and a half
//                               and lets go there.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Other programs on the same display open and close windows while the tree is walked: a window gone between
// listing and asking is no error here (the call reports failure and the walk goes on). Xlib's own handler would
// end the tool.
int IgnoreVanishedWindows(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)
        return 0;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::fprintf(stderr, "orvek-window-tool: X error: %s\n", text);
    std::exit(1);
}

long WindowPid(Display* display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// Depth-first over the window tree; the first mapped window carrying the pid wins.
Window FindWindow(Display* display, Window root, long pid, Atom pidAtom)
{
    if (WindowPid(display, root, pidAtom) == pid) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, root, &attributes) && attributes.map_state == IsViewable)
            return root;
    }
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = FindWindow(display, children[i], pid, pidAtom);
        if (children != nullptr)
            XFree(children);
    }
    return found;
}

int Close(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
}

int PrintTitle(Display* display, Window window)
{
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || name == nullptr) {
        std::fprintf(stderr, "orvek-window-tool: the window has no title\n");
        return 1;
    }
    std::printf("%s\n", name);
    XFree(name);
    return 0;
}

int Screenshot(Display* display, Window window, const char* path)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        return 1;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "orvek-window-tool: cannot read the window's pixels\n");
        return 1;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* out = &rgb[(static_cast<size_t>(y) * image->width + x) * 3];
            out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = static_cast<unsigned char>((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    }
    const int ok = stbi_write_png(path, image->width, image->height, 3, rgb.data(), image->width * 3);
    XDestroyImage(image);
    if (!ok) {
        std::fprintf(stderr, "orvek-window-tool: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

// Keys and buttons stay down long enough for a program that polls its input once a frame to see them.
constexpr auto kHoldTime = std::chrono::milliseconds(300);
constexpr auto kGapTime = std::chrono::milliseconds(200);

int PressKeys(Display* display, Window window, char** names, int count)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kGapTime);
    for (int i = 0; i < count; ++i) {
        const KeySym keysym = XStringToKeysym(names[i]);
        const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
        if (code == 0) {
            std::fprintf(stderr, "orvek-window-tool: no key named %s\n", names[i]);
            return 1;
        }
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(kHoldTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(kGapTime);
    }
    return 0;
}

int Click(Display* display, Window window, int x, int y)
{
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kGapTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kHoldTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kGapTime);
    return 0;
}

int Drag(Display* display, Window window, int x, int y, int toX, int toY)
{
    const auto moveTo = [&](int windowX, int windowY) {
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), windowX, windowY, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        XSync(display, False);
    };
    moveTo(x, y);
    std::this_thread::sleep_for(kGapTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kHoldTime);
    // Small steps, so a program that polls once a frame sees the pointer travel rather than jump.
    constexpr int kSteps = 30;
    for (int step = 1; step <= kSteps; ++step) {
        moveTo(x + (toX - x) * step / kSteps, y + (toY - y) * step / kSteps);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(kHoldTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(kGapTime);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: orvek-window-tool close|screenshot|wait|title|key|click|drag <pid> "
                             "[out.png|seconds|keysym...|x y|x y x2 y2]\n");
        return 2;
    }
    const std::string command = argv[1];
    const long pid = std::strtol(argv[2], nullptr, 10);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "orvek-window-tool: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreVanishedWindows);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const double waitSeconds = command == "wait" && argc > 3 ? std::atof(argv[3]) : 5.0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    Window window = 0;
    while ((window = FindWindow(display, DefaultRootWindow(display), pid, pidAtom)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    int result = 1;
    if (window == 0)
        std::fprintf(stderr, "orvek-window-tool: process %ld has no window\n", pid);
    else if (command == "close")
        result = Close(display, window);
    else if (command == "screenshot" && argc > 3)
        result = Screenshot(display, window, argv[3]);
    else if (command == "wait")
        result = 0;
    else if (command == "title")
        result = PrintTitle(display, window);
    else if (command == "key" && argc > 3)
        result = PressKeys(display, window, argv + 3, argc - 3);
    else if (command == "click" && argc > 4)
        result = Click(display, window, std::atoi(argv[3]), std::atoi(argv[4]));
    else if (command == "drag" && argc > 6)
        result = Drag(display, window, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    else
        std::fprintf(stderr, "orvek-window-tool: unknown command %s\n", command.c_str());
    XCloseDisplay(display);
    return result;
}
