/* startup_probe.c - the time from exec of a program to its window of WM_CLASS name
 * argv[1] being mapped with a bounding shape, on $DISPLAY, in milliseconds.
 *   startup_probe NAME PROGRAM [ARGS...]   (the program is ended afterwards)
 * Build: cc -O2 -o startup_probe startup_probe.c -lX11 -lXext
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int named(Display* dpy, Window w, const char* name) {
    XClassHint hint = {0};
    if (!XGetClassHint(dpy, w, &hint)) return 0;
    int same = hint.res_name && strcmp(hint.res_name, name) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return same;
}

static int shaped(Display* dpy, Window w) {
    Bool bounding = False, clip = False;
    int x, y, cx, cy;
    unsigned int bw, bh, cw, ch;
    return XShapeQueryExtents(dpy, w, &bounding, &x, &y, &bw, &bh, &clip, &cx, &cy, &cw, &ch) && bounding;
}

static int ignore(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s NAME PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    XSetErrorHandler(ignore);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double got = -1;
    while (got < 0 && now_ms() - start < 10000) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.type == MapNotify && named(dpy, e.xmap.window, argv[1]) && shaped(dpy, e.xmap.window))
            got = now_ms() - start;
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (got < 0) {
        fprintf(stderr, "no mapped %s\n", argv[1]);
        return 1;
    }
    printf("%.2f\n", got);
    return 0;
}
