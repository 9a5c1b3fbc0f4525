"""Bounded waiting for conditions that offer nothing to block on."""

import time


class DesktopError(RuntimeError):
    """A desktop service did not start, did not become ready or misbehaved."""


class DesktopTimeout(DesktopError):
    """Something awaited did not happen in time."""


def wait_until(condition, timeout, what, interval=0.02):
    """Return the first truthy value of condition() within timeout seconds.

    Raises DesktopTimeout naming `what` when time runs out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise DesktopTimeout(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)
