"""Child processes that are started in their own process group and stopped by pid."""

import ctypes
import os
import select
import signal
import subprocess

_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent(parent_pid):
    # If the test process is killed outright, its services must not outlive it.
    def set_death_signal():
        _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent_pid:
            os._exit(1)
    return set_death_signal


class ManagedProcess:
    """One started command: its pid, its log file, and a stop that leaves nothing behind."""

    def __init__(self, name, argv, env, log_path=None, stdout_path=None,
                 stdin=subprocess.DEVNULL, pass_fds=(), cwd=None):
        """Start argv. Output goes to log_path (None: inherited); stdout_path, if given,
        takes standard output alone and leaves standard error to the log."""
        self.name = name
        self.argv = list(argv)
        self.log_path = log_path
        log = open(log_path, "ab") if log_path else None
        out = open(stdout_path, "ab") if stdout_path else log
        try:
            self.popen = subprocess.Popen(
                self.argv, env=env, cwd=cwd, stdin=stdin, stdout=out, stderr=log,
                pass_fds=pass_fds, start_new_session=True,
                preexec_fn=_die_with_parent(os.getpid()))
        finally:
            for f in {log, out} - {None}:
                f.close()
        self.pid = self.popen.pid
        self._pidfd = os.pidfd_open(self.pid)

    def running(self):
        """True while the process has not exited (it stays unreaped until stop())."""
        return not self._wait_exit(0)

    def wait_exit(self, timeout):
        """Wait up to timeout seconds for the process to exit; True if it did."""
        return self._wait_exit(timeout)

    @property
    def returncode(self):
        """Exit status once exited (negative: killed by that signal), else None."""
        if self.popen.returncode is not None:
            return self.popen.returncode
        info = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if info is None:
            return None
        return -info.si_status if info.si_code in (os.CLD_KILLED, os.CLD_DUMPED) else info.si_status

    def log_text(self):
        if not self.log_path or not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def log_tail(self, lines=15):
        return "\n".join(self.log_text().splitlines()[-lines:])

    def stop(self, grace=3.0):
        """Stop the process and everything in its process group; return its exit status.

        The leader is reaped only after its group has been killed: while it is an
        unreaped zombie its pid cannot be reused, so killpg can never hit a stranger."""
        if self.popen.returncode is not None:
            return self.popen.returncode
        self._signal_group(signal.SIGTERM)
        if not self._wait_exit(grace):
            self._signal_group(signal.SIGKILL)
            self._wait_exit(grace)
        self._signal_group(signal.SIGKILL)  # stragglers that ignored SIGTERM
        status = self.popen.wait()
        os.close(self._pidfd)
        return status

    def _signal_group(self, sig):
        try:
            os.killpg(self.pid, sig)
        except ProcessLookupError:
            pass

    def _wait_exit(self, timeout):
        if self.popen.returncode is not None:
            return True
        ready, _, _ = select.select([self._pidfd], [], [], timeout)
        return bool(ready)
