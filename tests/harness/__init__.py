"""A private X11 desktop (display, window manager, bus, notifications, audio) for tests."""
