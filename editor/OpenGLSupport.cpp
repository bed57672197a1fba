/*
 * On Linux and BSD, opens the default X display, checks for the GLX extension and for at least one
 * frame-buffer configuration matching the attributes below, then closes the display again; other
 * platforms answer yes without any check.
 */
#include "editor/OpenGLSupport.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <GL/glx.h>
 #include <X11/Xlib.h>
#endif

namespace krevo
{
bool displayOffersOpenGL()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int errorBase = 0, eventBase = 0;
    auto offered = glXQueryExtension (display, &errorBase, &eventBase) != False;

    if (offered)
    {
        // The framework asks for at least these; without a match its context cannot start.
        const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, None };
        int count = 0;
        // count reports how many configurations match, and the returned array has to be released
        // with XFree.
        auto* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count);
        offered = configs != nullptr && count > 0;
        if (configs != nullptr)
            XFree (configs);
    }

    XCloseDisplay (display);
    return offered;
   #else
    return true;
   #endif
}
} // namespace krevo
