"""Helpers shared by the Python side of the tests: each job written once.

    procs        processes in their own group, stopped with their children, also at exit
    xvfb         a private Xvfb on a free display number
    xrun         a command on a private X server, for the shell scripts
    xlib         libX11 through ctypes: window lookup, geometry, pixels, a desktop window
    session      a private X server with a desktop, an optional compositor, programs and input
    wine         the environment Wine runs in, and whether it can run a 32-bit program here
    headless     the environment of a program that must run without any display
    png          PNG chunks written and walked, 8-bit RGBA pictures read, screenshots saved
    description  the program's form description with another picture in it
    waiting      waits on a condition with a time limit
    fakedisplays displays that misbehave: a relay passing no descriptors, a mute one, a trickling one
    startup      freedesktop startup notification messages on the root window: heard and sent

A script outside this folder makes it importable with one line before its imports:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))  # tests/
"""
