#pragma once

namespace krevo
{
/** Whether this display can give the editor an OpenGL context at all. On Linux the framework's context assumes a
    GLX frame-buffer configuration exists and crashes its render thread when there is none (a display without
    GLX, a remote session), so the display is asked first; elsewhere the answer is yes. Message thread. */
[[nodiscard]] bool displayOffersOpenGL();
} // namespace krevo
