"""The program's form description (app/Unit1.dfm.in) with a picture of the test's choosing in it,
as the build embeds it."""
import os
import struct

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app", "Unit1.dfm.in")
PLACEHOLDER = "@PNGIMAGE0_DATA@"


def data_value(picture, indent="          "):
    """A picture as a description's binary value: its length (4 bytes, little-endian) and its
    bytes, in hex, 32 bytes a line."""
    hexed = (struct.pack("<I", len(picture)) + picture).hex().upper()
    return "\n".join(indent + hexed[i:i + 64] for i in range(0, len(hexed), 64))


def program(picture):
    """The program's own description carrying picture instead of the splash."""
    with open(TEMPLATE) as f:
        return f.read().replace(PLACEHOLDER, data_value(picture))
