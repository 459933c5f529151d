/* cursorname: prints the name of the cursor the X server shows now, as the
 * program that set it named it (cursor themes name each of theirs), and an
 * empty line for an unnamed one. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cursorname: no X display\n");
        return 2;
    }
    int event_base, error_base;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "cursorname: the X server has no XFixes\n");
        return 2;
    }
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image) {
        fprintf(stderr, "cursorname: no cursor image\n");
        return 2;
    }
    printf("%s\n", image->name ? image->name : "");
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
