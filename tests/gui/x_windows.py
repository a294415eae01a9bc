#!/usr/bin/python3
# What the desktop tests ask the X server and the window manager, as a person's desktop would
# see it: the windows of a title, a window's state and place in the stacking order, minimizing
# it, and a window of another program that covers the screen.
#
#   x_windows.py wait-wm SECONDS             until a window manager runs (EWMH check window)
#   x_windows.py find TITLE [normal|dialog]  the managed windows of that title, one id a line
#   x_windows.py state WINDOW                "state=normal|iconic|withdrawn top=0|1"
#   x_windows.py geometry WINDOW             "X Y WIDTH HEIGHT" of its inside, in screen pixels
#   x_windows.py minimize WINDOW             asks the window manager to iconify it (ICCCM)
#   x_windows.py close WINDOW                sends it WM_DELETE_WINDOW, as a window manager's close
#                                            does, and ends once the server has handled it
#   x_windows.py clients                     every managed window, "ID KIND TITLE" a line
#   x_windows.py menus                       the shown popup menus, "ID X Y WIDTH HEIGHT" a line
#   x_windows.py cover                       maps a screen-sized window, prints its id once it is
#                                            on top, and keeps it until killed
# Exit: 0 done, 1 not found or not reached in time, 2 usage.
import signal
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

d = display.Display()
root = d.screen().root


def atom(name):
    return d.intern_atom(name)


def window(text):
    return d.create_resource_object('window', int(text, 0))


def prop(win, name, kind=X.AnyPropertyType):
    try:
        value = win.get_full_property(atom(name), kind)
    except Exception:
        return None
    return value.value if value is not None else None


def client_list(name='_NET_CLIENT_LIST'):
    return list(prop(root, name) or [])


def title(win):
    value = prop(win, '_NET_WM_NAME', atom('UTF8_STRING'))
    if value is None:
        value = prop(win, 'WM_NAME')
    if isinstance(value, bytes):
        return value.decode('utf-8', 'replace')
    return value or ''


def kind_of(win):
    types = prop(win, '_NET_WM_WINDOW_TYPE') or []
    if atom('_NET_WM_WINDOW_TYPE_DIALOG') in types:
        return 'dialog'
    return 'normal'


def wm_state(win):
    value = prop(win, 'WM_STATE')
    if not value:
        return 'withdrawn'
    return {1: 'normal', 3: 'iconic'}.get(value[0], 'withdrawn')


def is_top(win_id):
    # The last mapped, not iconic client of the stacking order is the one a person sees in front.
    for other in reversed(client_list('_NET_CLIENT_LIST_STACKING')):
        if wm_state(d.create_resource_object('window', other)) == 'normal':
            return other == win_id
    return False


def shown_menus():
    # A popup menu is an override-redirect window of its own, marked as such by the toolkit.
    menus = []
    for win in root.query_tree().children:
        try:
            attributes = win.get_attributes()
        except Exception:
            continue
        if attributes.map_state != X.IsViewable or not attributes.override_redirect:
            continue
        if atom('_NET_WM_WINDOW_TYPE_POPUP_MENU') in (prop(win, '_NET_WM_WINDOW_TYPE') or []):
            g = win.get_geometry()
            menus.append('0x%x %d %d %d %d' % (win.id, g.x, g.y, g.width, g.height))
    return menus


def wait(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def main(args):
    if not args:
        return 2
    command = args[0]
    if command == 'wait-wm':
        seconds = float(args[1]) if len(args) > 1 else 10
        return 0 if wait(lambda: prop(root, '_NET_SUPPORTING_WM_CHECK') and client_list() is not None, seconds) else 1
    if command == 'find' and len(args) >= 2:
        wanted = args[2] if len(args) > 2 else None
        found = [w for w in client_list()
                 if title(window(str(w))) == args[1] and (wanted is None or kind_of(window(str(w))) == wanted)]
        for w in found:
            print('0x%x' % w)
        return 0 if found else 1
    if command == 'clients' and len(args) == 1:
        for w in client_list():
            print('0x%x %s %s' % (w, kind_of(window(str(w))), title(window(str(w)))))
        return 0
    if command == 'menus' and len(args) == 1:
        for line in shown_menus():
            print(line)
        return 0
    if command == 'state' and len(args) == 2:
        win = window(args[1])
        print('state=%s top=%d' % (wm_state(win), 1 if is_top(win.id) else 0))
        return 0
    if command == 'geometry' and len(args) == 2:
        win = window(args[1])
        g = win.get_geometry()
        at = win.translate_coords(root, 0, 0)
        print('%d %d %d %d' % (-at.x, -at.y, g.width, g.height))
        return 0
    if command == 'minimize' and len(args) == 2:
        win = window(args[1])
        message = event.ClientMessage(window=win, client_type=atom('WM_CHANGE_STATE'), data=(32, [3, 0, 0, 0, 0]))
        root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        d.flush()
        return 0 if wait(lambda: wm_state(win) == 'iconic', 60) else 1
    if command == 'close' and len(args) == 2:
        win = window(args[1])
        message = event.ClientMessage(window=win, client_type=atom('WM_PROTOCOLS'),
                                      data=(32, [atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
        win.send_event(message, event_mask=0)
        # A flush alone may leave the request unsent when the process ends at once (seen on a
        # loaded machine: the program never got the close); a round trip makes sure it went.
        d.sync()
        return 0
    if command == 'cover' and len(args) == 1:
        screen = d.screen()
        cover = root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
                                   X.InputOutput, X.CopyFromParent, background_pixel=screen.white_pixel)
        cover.set_wm_name('cover')
        cover.change_property(atom('_NET_WM_NAME'), atom('UTF8_STRING'), 8, b'cover')
        cover.map()
        d.flush()
        if not wait(lambda: wm_state(cover) == 'normal' and is_top(cover.id), 60):
            return 1
        print('0x%x' % cover.id, flush=True)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        while True:
            while d.pending_events():
                d.next_event()
            time.sleep(0.1)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
