"""Runs one command on a private X server, for the shell scripts (they start no X server of their
own):

    python3 -m splashtest.xrun [--compositor] -- COMMAND [ARGS...]

with PYTHONPATH naming tests/. The command sees the server in DISPLAY; with --compositor, xcompmgr
has taken over the screen before it starts. Exits with the command's status; the server and the
compositor are stopped however it ends."""
import subprocess
import sys

from .session import Session


def main(argv):
    compositor = False
    while argv and argv[0] != "--":
        if argv[0] != "--compositor":
            sys.exit(__doc__)
        compositor = True
        argv = argv[1:]
    command = argv[1:]
    if not command:
        sys.exit(__doc__)
    with Session(desktop=None, compositor=compositor) as s:
        return subprocess.call(command, env=s.env())


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
