#!/usr/bin/python3
"""An independent WebSocket peer (python3-websockets) for the interoperability test.

server: prints its port, greets each client with one binary message and answers every binary message with
        b"echo:" + the message.
client URL: sends one binary message, prints the hex of the first message it receives, then closes normally.
"""
import asyncio
import sys

import websockets


async def greet_and_echo(websocket, *_):
    await websocket.send(b"\x00hello from python\xff")
    async for message in websocket:
        await websocket.send(b"echo:" + message)


async def serve():
    async with websockets.serve(greet_and_echo, "127.0.0.1", 0, compression=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


async def connect(url):
    async with websockets.connect(url, compression=None) as websocket:
        await websocket.send(b"\x00\x01from python client\xfe")
        reply = await websocket.recv()
        print(reply.hex(), flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "server":
        asyncio.run(serve())
    else:
        asyncio.run(connect(sys.argv[2]))
