"""What the bench scripts share: a program on a pseudo-terminal of its own,
the output it sends there, and the CPU it uses."""
import fcntl
import os
import pty
import select
import struct
import termios
import time


def spawn(argv, rows, cols, cell=(0, 0), colour=True):
    """argv on a terminal of rows x cols cells of cell = (width, height)
    pixels (0: not reported), as xterm-256color (24-bit colour unless
    colour is False), outside tmux. Returns (pid, fd)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        if colour:
            os.environ["COLORTERM"] = "truecolor"
        else:
            os.environ.pop("COLORTERM", None)
        os.environ.pop("TMUX", None)
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, cols * cell[0], rows * cell[1]))
    return pid, fd


def drain(fd, seconds, quiet=None, on_data=None):
    """Reads what comes for up to seconds; with quiet, stops once output came
    and then none for that long. on_data sees each piece. Returns (bytes,
    time of the last piece)."""
    got, last = 0, time.monotonic()
    end = last + seconds
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.005)
        if r:
            try:
                data = os.read(fd, 1 << 16)
            except OSError:
                break
            if not data:
                break
            got += len(data)
            last = time.monotonic()
            if on_data:
                on_data(data)
        elif quiet is not None and got and time.monotonic() - last > quiet:
            break
    return got, last


def cpu(pid):
    """User and system seconds of the process, all its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def stop(pid, fd):
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)
