#!/usr/bin/env python3
"""A WS-Discovery responder that answers probes with hostile replies, for the namespace tests.

    hostile_wsd.py MODE ADDRESS

Every probe first gets an honest answer for the computer LEGITIMO in workgroup HOSTIL, then
MODE's answers:
  oversized  metadata answers of 8 MiB and a 60 kB probe answer padded with whitespace
  deep       probe and metadata answers nested thousands of elements deep
  malformed  truncated XML, an entity bomb, wrong namespaces, names with control characters
  flood      thousands of probe answers, each a computer of its own with metadata
  slow       metadata requests that are accepted and never answered
  all        all of the above at once
Prints "ready" once listening.
"""
import http.server
import socket
import socketserver
import struct
import sys
import threading
import uuid

MODE, ADDRESS = sys.argv[1], sys.argv[2]
GROUP, PORT, HTTP_PORT = '239.255.255.250', 3702, 5357
NS = ('xmlns:soap="http://www.w3.org/2003/05/soap-envelope" '
      'xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
      'xmlns:wsd="http://schemas.xmlsoap.org/ws/2005/04/discovery" '
      'xmlns:wsx="http://schemas.xmlsoap.org/ws/2004/09/mex" '
      'xmlns:wsdp="http://schemas.xmlsoap.org/ws/2006/02/devprof" '
      'xmlns:pub="http://schemas.microsoft.com/windows/pub/2005/07"')
names = {}


def envelope(action, relates, body, ns=NS):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope %s><soap:Header>'
            '<wsa:Action>%s</wsa:Action><wsa:MessageID>urn:uuid:%s</wsa:MessageID>'
            '<wsa:RelatesTo>%s</wsa:RelatesTo></soap:Header><soap:Body>%s</soap:Body></soap:Envelope>'
            % (ns, action, uuid.uuid4(), relates, body))


def probe_match(relates, endpoint, computer_name, padding=''):
    names[endpoint] = computer_name
    return envelope('http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches', relates,
                    '<wsd:ProbeMatches><wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:%s'
                    '</wsa:Address></wsa:EndpointReference><wsd:Types>wsdp:Device pub:Computer</wsd:Types>'
                    '<wsd:XAddrs>http://%s:%d/%s</wsd:XAddrs>%s</wsd:ProbeMatch></wsd:ProbeMatches>'
                    % (endpoint, ADDRESS, HTTP_PORT, endpoint, padding)).encode()


def metadata(name):
    return envelope('http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse', 'x',
                    '<wsx:Metadata><wsx:MetadataSection><wsdp:Relationship><wsdp:Host>'
                    '<pub:Computer>%s</pub:Computer></wsdp:Host></wsdp:Relationship></wsx:MetadataSection>'
                    '</wsx:Metadata>' % name).encode()


def deep(levels):
    return '<a>' * levels + '</a>' * levels


def hostile_replies(relates):
    for mode in ('oversized', 'deep', 'malformed', 'slow', 'flood') if MODE == 'all' else (MODE,):
        yield from replies_of(mode, relates)


def replies_of(mode, relates):
    if mode == 'oversized':
        yield probe_match(relates, str(uuid.uuid4()), 'ENORME', ' ' * 60000)
    elif mode == 'deep':
        yield probe_match(relates, str(uuid.uuid4()), 'HONDO', deep(4000))
        yield probe_match(relates, str(uuid.uuid4()), 'HONDO2')
    elif mode == 'malformed':
        yield probe_match(relates, str(uuid.uuid4()), 'ROTO')[:-40]
        yield (b'<?xml version="1.0"?><!DOCTYPE l [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;'
               b'&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><l>&c;&c;&c;&c;</l>')
        yield probe_match(relates, str(uuid.uuid4()), 'TRUNCO')
        yield probe_match(relates, str(uuid.uuid4()), 'CONTROL')
        yield probe_match(relates, str(uuid.uuid4()), 'ESPACIO')
        yield probe_match(relates, str(uuid.uuid4()), 'AJENO').replace(b'2005/04/discovery', b'1999/01/other')
        yield b'\x00\xff' * 500
    elif mode == 'flood':
        for i in range(3000):
            yield probe_match(relates, str(uuid.uuid4()), 'EQUIPO%04d' % i)
    elif mode == 'slow':
        yield probe_match(relates, str(uuid.uuid4()), 'LENTO')


class Metadata(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        name = names.get(self.path.strip('/'), '')
        if name == 'LENTO':
            threading.Event().wait(30)
            return
        if name == 'ENORME':
            body = metadata(name) + b' ' * (8 << 20)
        elif name == 'HONDO2':
            body = metadata(name).replace(b'<pub:Computer>', deep(5000).encode() + b'<pub:Computer>')
        elif name == 'TRUNCO':
            body = metadata(name)[:-30]
        elif name == 'CONTROL':
            body = metadata('MAL\x01O')
        elif name == 'ESPACIO':
            body = metadata('   ')
        else:
            body = metadata(name + '/Workgroup:HOSTIL')
        self.send_response(200)
        self.send_header('Content-Type', 'application/soap+xml')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 512


def main():
    http_server = Server((ADDRESS, HTTP_PORT), Metadata)
    threading.Thread(target=http_server.serve_forever, daemon=True).start()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    udp.bind(('', PORT))
    udp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                   struct.pack('4s4s', socket.inet_aton(GROUP), socket.inet_aton(ADDRESS)))
    out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    out.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4 << 20)
    print('ready', flush=True)
    answered = set()
    while True:
        data, sender = udp.recvfrom(65535)
        text = data.decode('utf-8', 'replace')
        if '/discovery/Probe<' not in text:
            continue
        relates = text.split('<wsa:MessageID>')[1].split('<')[0]
        if relates in answered:
            continue
        answered.add(relates)
        out.sendto(probe_match(relates, str(uuid.uuid4()), 'LEGITIMO'), sender)
        for reply in hostile_replies(relates):
            try:
                out.sendto(reply, sender)
            except OSError:
                pass


main()
