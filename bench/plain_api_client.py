#!/usr/bin/env python3
"""A plain blocking RouterOS API client, the yardstick for tornvale-cli latency.

Logs in and runs COUNT sequential /system/identity/print commands on one connection, reading each reply to
its !done, and prints the same figures as tornvale-cli latency.

    plain_api_client.py HOST PORT USER PASSWORD COUNT
"""
import socket, sys, time

def enc_len(n):
    if n < 0x80: return bytes([n])
    if n < 0x4000: return (n | 0x8000).to_bytes(2, 'big')
    if n < 0x200000: return (n | 0xC00000).to_bytes(3, 'big')
    if n < 0x10000000: return (n | 0xE0000000).to_bytes(4, 'big')
    return b'\xf0' + n.to_bytes(4, 'big')

def sentence(words):
    out = b''
    for w in words:
        b = w.encode()
        out += enc_len(len(b)) + b
    return out + b'\x00'

class Conn:
    def __init__(self, host, port):
        self.s = socket.create_connection((host, port))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b''
    def _need(self, n):
        while len(self.buf) < n:
            chunk = self.s.recv(65536)
            if not chunk: raise EOFError
            self.buf += chunk
    def _len(self):
        self._need(1); c = self.buf[0]
        if c < 0x80: k, off = 1, 0
        elif c < 0xC0: k, off = 2, 0x8000
        elif c < 0xE0: k, off = 3, 0xC00000
        elif c < 0xF0: k, off = 4, 0xE0000000
        else: k, off = 5, 0
        self._need(k)
        raw = self.buf[1:5] if k == 5 else self.buf[:k]
        self.buf = self.buf[k:]
        return int.from_bytes(raw, 'big') - off
    def read_sentence(self):
        words = []
        while True:
            n = self._len()
            if n == 0: return words
            self._need(n); words.append(self.buf[:n].decode()); self.buf = self.buf[n:]
    def talk(self, words):
        self.s.sendall(sentence(words))
        out = []
        while True:
            s = self.read_sentence(); out.append(s)
            if '!done' in s: return out

host, port, user, pw, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5])
c = Conn(host, port)
r = c.talk(['/login', '=name=' + user, '=password=' + pw])
assert r[0] == ['!done'], r
times = []
t0 = time.perf_counter()
for _ in range(count):
    a = time.perf_counter()
    c.talk(['/system/identity/print'])
    times.append(time.perf_counter() - a)
total = time.perf_counter() - t0
times.sort()
print(f"{count} round trips (plain blocking client): min {times[0]*1e6:.1f} us, "
      f"median {times[(len(times) - 1) // 2]*1e6:.1f} us, p99 {times[int((len(times) - 1) * 0.99)]*1e6:.1f} us, "
      f"{count/total:.0f} per second")
