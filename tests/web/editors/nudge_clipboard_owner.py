# Asks the X display's CLIPBOARD owner for its targets every 100 ms, never waiting for an answer.
#
# Wine 8.0's clipboard thread (in explorer.exe) can write its answer to a
# selection request (the property and the SelectionNotify) into its X
# connection's buffer and then wait for its next X event with the answer
# unsent; Chromium waits for the answer without a time limit, so a paste would
# wait for ever. Each request from here is such a next event, and the thread
# sends what it had left before it answers. Chromium's own requests and their
# answers are not touched.
import ctypes
import time

x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
x.XFlush.argtypes = [ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

display = x.XOpenDisplay(None)
if not display:
    raise SystemExit('nudge_clipboard_owner: cannot open the display')
window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
clipboard, targets, prop = (x.XInternAtom(display, name, 0) for name in (b'CLIPBOARD', b'TARGETS', b'NUDGE'))
event = ctypes.create_string_buffer(192)  # an XEvent is 192 bytes on 64-bit Linux
while True:
    x.XConvertSelection(display, clipboard, targets, prop, window, 0)
    x.XFlush(display)
    time.sleep(0.1)
    while x.XPending(display):
        x.XNextEvent(display, event)
