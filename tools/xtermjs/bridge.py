#!/usr/bin/env python3
"""A program on a real pseudo-terminal, shown by xterm.js in a page.

Serves the page (page.html, xterm.js and its image addon from web/node_modules)
on 127.0.0.1 and runs the program once the page asks for it:

  GET  /events   the program's output as Server-Sent Events, base64 chunks,
                 then an "exit" event with the exit status
  POST /start    {"cols": C, "rows": R}: the program starts on a pty that size
  POST /input    the body goes to the program as typed (the terminal's keys
                 and its replies to the program's questions)
  POST /resize   {"cols": C, "rows": R}: the pty's size, as a terminal in a
                 page sets it: no pixels (the kernel signals the program)
  GET  /state    {"started", "exit", "output", "idle"}: output counts the
                 bytes sent on /events; idle is true while the program waits
                 for ever for input that has not come, with nothing unread

Usage: bridge.py [--port N] [--env NAME=VALUE]... -- PROGRAM [ARGS]
The port is printed on the first line of standard output.
"""
import argparse
import base64
import fcntl
import json
import os
import signal
import struct
import subprocess
import sys
import termios
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
MODULES = os.path.join(ROOT, 'web', 'node_modules', '@xterm')
FILES = {
    '/': (os.path.join(HERE, 'page.html'), 'text/html; charset=utf-8'),
    '/xterm.js': (os.path.join(MODULES, 'xterm', 'lib', 'xterm.js'), 'text/javascript'),
    '/xterm.css': (os.path.join(MODULES, 'xterm', 'css', 'xterm.css'), 'text/css'),
    '/addon-image.js': (os.path.join(MODULES, 'addon-image', 'lib', 'addon-image.js'),
                        'text/javascript'),
}

# poll(2) on x86_64, whose third argument is the timeout in milliseconds:
# -1 waits for ever. Elsewhere the program is never taken for idle.
POLL_CALL = 7 if os.uname().machine == 'x86_64' else None


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, cols, 0, 0))


def unread(fd):
    return struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\0\0\0\0'))[0]


class Session:
    def __init__(self, command, env):
        self.command = command
        self.env = env
        self.lock = threading.Condition()
        self.chunks = []
        self.output = 0
        self.exit = None
        self.child = None
        self.master = self.slave = -1

    def start(self, cols, rows):
        with self.lock:
            if self.child is not None:
                return False
            self.master, self.slave = os.openpty()
            set_size(self.slave, cols, rows)
            slave = self.slave

            def controlling_terminal():
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

            self.child = subprocess.Popen(
                self.command, stdin=slave, stdout=slave, stderr=slave, env=self.env,
                start_new_session=True, preexec_fn=controlling_terminal, close_fds=True)
        reader = threading.Thread(target=self._read, daemon=True)
        reader.start()
        threading.Thread(target=self._wait, args=(reader,), daemon=True).start()
        return True

    def _read(self):
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b''
            if not data:
                return
            with self.lock:
                self.chunks.append(data)
                self.output += len(data)
                self.lock.notify_all()

    def _wait(self, reader):
        code = self.child.wait()
        # With the last slave closed the master gives what is left, then an
        # error: all the program wrote is read before its end is told.
        slave, self.slave = self.slave, -1
        os.close(slave)
        reader.join()
        with self.lock:
            self.exit = code
            self.lock.notify_all()

    def write(self, data):
        if self.master >= 0 and self.exit is None:
            os.write(self.master, data)

    def resize(self, cols, rows):
        if self.master >= 0 and self.exit is None:
            set_size(self.master, cols, rows)

    def idle(self):
        """The program blocks waiting for input without a timeout, none is
        waiting for it and the bridge has read all that it wrote."""
        if self.child is None or self.exit is not None:
            return False
        try:
            if unread(self.slave) or unread(self.master):
                return False
            tasks = os.listdir(f'/proc/{self.child.pid}/task')
            for task in tasks:
                with open(f'/proc/{self.child.pid}/task/{task}/syscall') as f:
                    fields = f.read().split()
                if not fields or not fields[0].isdigit():
                    return False
                if int(fields[0]) != POLL_CALL:
                    return False
                if int(fields[3], 16) & 0xffffffff != 0xffffffff:
                    return False
            # Input that came while the calls were looked at wakes the poll.
            return unread(self.slave) == 0 and unread(self.master) == 0
        except OSError:
            return False

    def state(self):
        idle = self.idle()
        with self.lock:
            return {'started': self.child is not None, 'exit': self.exit,
                    'output': self.output, 'idle': idle}

    def stop(self):
        if self.child is not None and self.exit is None:
            try:
                os.killpg(self.child.pid, signal.SIGHUP)
            except OSError:
                pass


def handler_for(session):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = 'HTTP/1.1'

        def log_message(self, *args):
            pass

        def _reply(self, status, body=b'', kind='text/plain'):
            self.send_response(status)
            self.send_header('Content-Type', kind)
            self.send_header('Content-Length', str(len(body)))
            self.send_header('Cache-Control', 'no-store')
            self.end_headers()
            self.wfile.write(body)

        def _body(self):
            return self.rfile.read(int(self.headers.get('Content-Length', 0)))

        def do_GET(self):
            path = self.path.split('?')[0]
            if path == '/events':
                return self._events()
            if path == '/state':
                return self._reply(200, json.dumps(session.state()).encode(), 'application/json')
            if path in FILES:
                name, kind = FILES[path]
                with open(name, 'rb') as f:
                    return self._reply(200, f.read(), kind)
            return self._reply(404)

        def do_POST(self):
            path = self.path.split('?')[0]
            body = self._body()
            if path == '/input':
                session.write(body)
            elif path == '/start':
                size = json.loads(body)
                if not session.start(int(size['cols']), int(size['rows'])):
                    return self._reply(409, b'started already')
            elif path == '/resize':
                size = json.loads(body)
                session.resize(int(size['cols']), int(size['rows']))
            else:
                return self._reply(404)
            return self._reply(204)

        def _events(self):
            self.send_response(200)
            self.send_header('Content-Type', 'text/event-stream')
            self.send_header('Cache-Control', 'no-store')
            self.send_header('Connection', 'close')
            self.end_headers()
            self.close_connection = True
            sent = 0
            try:
                self.wfile.write(b': open\n\n')
                self.wfile.flush()
                while True:
                    with session.lock:
                        while sent == len(session.chunks) and session.exit is None:
                            session.lock.wait()
                        chunks = session.chunks[sent:]
                        sent = len(session.chunks)
                        code = session.exit if sent == len(session.chunks) else None
                    for chunk in chunks:
                        self.wfile.write(b'data: ' + base64.b64encode(chunk) + b'\n\n')
                    if code is not None:
                        self.wfile.write(b'event: exit\ndata: %d\n\n' % code)
                    self.wfile.flush()
                    if code is not None:
                        return
            except (BrokenPipeError, ConnectionResetError):
                return

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--env', action='append', default=[], metavar='NAME=VALUE')
    parser.add_argument('command', nargs='+')
    args = parser.parse_args()
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'HOME': os.environ.get('HOME', '/')}
    for setting in args.env:
        name, _, value = setting.partition('=')
        env[name] = value
    session = Session(args.command, env)
    server = ThreadingHTTPServer(('127.0.0.1', args.port), handler_for(session))
    server.daemon_threads = True
    print(server.server_address[1], flush=True)

    def end(*_):
        session.stop()
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, end)
    signal.signal(signal.SIGINT, end)
    try:
        server.serve_forever()
    finally:
        session.stop()


if __name__ == '__main__':
    sys.exit(main())
