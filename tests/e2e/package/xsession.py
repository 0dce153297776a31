"""What the package tests share: a private Xvfb, waiting, failing the way ctest reads."""
import os
import subprocess
import sys
import time


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, condition, timeout=30.0, interval=0.2):
    """Polls condition() until it returns something true; fails with `what`."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


class Display:
    """An Xvfb of our own, on the display number it picks itself.

    It does not reset when its last client leaves (-noreset), as a desktop's server
    never does: otherwise a probe (xdotool) that ends while the program is still
    making its connection leaves no other client, and the reset closes the program's
    half-made connection, which then cannot open the display.
    """

    def __init__(self, size=(1024, 768)):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{size[0]}x{size[1]}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            self.server.kill()
            raise Failure("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def end(program, timeout=10):
    """Ends a program we started, as a logout would (SIGTERM); fails if it lingers."""
    if program.poll() is None:
        program.terminate()
        try:
            program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            raise Failure(f"the program did not end within {timeout} s of SIGTERM")


def run(main):
    """Runs a test's main() and reports the way ctest expects."""
    try:
        main()
    except Failure as e:
        print("FAILED:", e, file=sys.stderr)
        sys.exit(1)
    print("passed")
