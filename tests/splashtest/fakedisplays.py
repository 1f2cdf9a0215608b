"""Displays that misbehave, for the programs under test to meet: a relay in front of a real X
server that passes no file descriptors, a server that accepts and never answers, one that trickles
bytes. Each is a context manager whose .display is the DISPLAY to give a program."""
import os
import socket
import threading
import time


def _reserve_display_number(first=300):
    """A display number no X server uses, held by its lock file as a server would hold it."""
    for number in range(first, 1000):
        lock = "/tmp/.X%d-lock" % number
        try:
            fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        if os.path.exists("/tmp/.X11-unix/X%d" % number):
            os.unlink(lock)
            continue
        return number, lock
    raise RuntimeError("no free display number")


class _Listener:
    """A display of its own on a local socket; serve(conn) runs on a thread for each connection."""

    def __init__(self):
        self.number, self.lock = _reserve_display_number()
        self.path = "/tmp/.X11-unix/X%d" % self.number
        self.display = ":%d" % self.number
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.conns = []
        self.closed = False

    def __enter__(self):
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        self.sock.bind(self.path)
        self.sock.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.closed = True
        self.sock.close()
        for conn in self.conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            conn.close()
        for path in (self.path, self.lock):
            try:
                os.unlink(path)
            except FileNotFoundError:
                pass

    def _accept(self):
        while not self.closed:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.conns.append(conn)
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        try:
            self.serve(conn)
        except OSError:
            pass


class DescriptorDroppingRelay(_Listener):
    """Relays each connection to the X server on target (":N") byte for byte, as a socket relay
    in front of a server does; descriptors sent along (SCM_RIGHTS) are dropped on the way."""

    def __init__(self, target):
        super().__init__()
        self.target = "/tmp/.X11-unix/X%s" % target.lstrip(":")

    def serve(self, conn):
        upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        upstream.connect(self.target)
        self.conns.append(upstream)
        threading.Thread(target=self._pump, args=(upstream, conn), daemon=True).start()
        self._pump(conn, upstream)

    @staticmethod
    def _pump(src, dst):
        try:
            while True:
                data = src.recv(65536)  # no room for ancillary data: passed descriptors are closed
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class MuteDisplay(_Listener):
    """Accepts every connection and never says a word."""

    def serve(self, conn):
        while conn.recv(4096):
            pass


class TricklingDisplay(_Listener):
    """Answers the set-up with a success that never completes: one byte every interval."""

    def __init__(self, interval=0.2):
        super().__init__()
        self.interval = interval

    def serve(self, conn):
        conn.recv(4096)
        # Success, protocol 11.0, then a length far longer than what will ever come.
        head = bytes([1, 0, 11, 0, 0, 0, 0xFF, 0x7F])
        for b in head + bytes(1 << 20):
            if self.closed:
                return
            conn.sendall(bytes([b]))
            time.sleep(self.interval)
