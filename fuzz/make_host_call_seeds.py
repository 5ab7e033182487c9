#!/usr/bin/env python3
"""Writes the seed corpus of host_calls_fuzzer: a few programs of host calls that a host
really makes (a whole overprint build and apply, the same with engine failures, tables, names,
copies), so that fuzzing starts from deep paths. Run from anywhere; rewrites
corpus/host_calls_fuzzer/. The encoding follows Session::Step in host_calls_fuzzer.cpp."""

import os
import struct

OPS = [
    "NewSpot", "CopySpot", "AssignSpot", "DeleteSpot", "SetName", "GetName", "SetAlternateSpace",
    "GetAlternateSpace", "SetAlternateSpaceProfile", "GetAlternateSpaceProfile", "SpotSetIndexTable",
    "SpotGetIndexTable", "SetSolidity", "SetAltSpaceAndColors", "NewProfile", "DeleteProfile", "SetType",
    "SetProcessProfileData", "GetProcessProfileData", "GetSpotColor", "ProfileMake", "IsValidProfile", "NewTable",
    "DeleteTable", "TableSetBaseSpace", "TableSetIndexTable", "TableGetIndexTable", "NewTransform",
    "DeleteTransform", "TransformMake", "TransformApply", "TransformGetData", "HostNewProfile",
    "HostReleaseProfile", "ArmFailure", "ClearFailures",
]
SPACES = {"CMYK": 0, "GRAY": 1, "Lab ": 2, "RGB ": 3, "XYZ ": 4, "cmyk": 5, "none": 6}
CHANNELS = {"CMYK": 4, "GRAY": 1, "Lab ": 3, "RGB ": 3, "XYZ ": 3}
HOST_CODES = {"fXYZ": 0, "fLab": 1, "sRGB": 2, "CMYK": 3}
# Index into the fuzzer's kEngineMethods; in strict mode the first two (give-backs) are skipped.
ENGINE_METHODS = [
    "UnReferenceProfile", "UnReferenceTransform", "ProfileFromCode", "MakeBufferProfile", "ReferenceProfile",
    "MakeColorTransform", "ReferenceTransform", "ApplyTransform", "ApplyGeneral", "ConcatTransforms",
    "MergeTransforms", "MakeSpotMixerXYZ", "MakeNullWhiteXYZ",
]


class Program:
    def __init__(self, give_backs_may_fail=False):
        self.bytes = bytearray([1 if give_backs_may_fail else 0])
        self.lenient = give_backs_may_fail

    def op(self, name, *operands):
        self.bytes.append(OPS.index(name))
        for operand in operands:
            self.bytes += operand
        return self

    def save(self, directory, name):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(self.bytes)


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def f32s(values): return b"".join(struct.pack("<f", v) for v in values)
def f64(v): return struct.pack("<d", v)
def space(name): return u8(SPACES[name])
def host_handle(i): return u8(i)          # below 0x60: the host's i-th engine profile
def profile_type(t): return u8(t)         # 0..3 as themselves


def text(s, pattern_length=None):
    if pattern_length is not None:
        return u8(1) + u16(pattern_length)
    return u8(0) + u16(len(s)) + s.encode("latin-1")


def wide_text(s):
    return u8(0) + u16(len(s)) + b"".join(u16(ord(c)) for c in s)


def descriptor(channels, space_name, width, rows, seed):
    return u8(channels) + space(space_name) + u32(width) + u32(rows) + u32(8) + u32(0) + u32(seed)


def arm(program, method, k):
    index = ENGINE_METHODS.index(method) - (0 if program.lenient else 2)
    return program.op("ArmFailure", u8(index), u8(k - 1))


def spot(program, slot, name, solidity, lab, alternate_profile=0):
    program.op("NewSpot", u8(slot))
    program.op("SetName", u8(slot), text(name), u8(0))
    program.op("SetAlternateSpaceProfile", u8(slot), u8(alternate_profile))
    program.op("SetSolidity", u8(slot), f64(solidity))
    program.op("SetAltSpaceAndColors", u8(slot), space("Lab "), f32s(lab))


def overprint_build(program, source_type=2, spots=2, failures=()):
    """Host profiles 0 CMYK, 1 sRGB, 2 fLab; profile 0 alternate, 1 source, 2 output; transform 0."""
    for code in ("CMYK", "sRGB", "fLab"):
        program.op("HostNewProfile", u8(HOST_CODES[code]))
    program.op("NewProfile", u8(0)).op("SetType", u8(0), profile_type(1))
    program.op("SetProcessProfileData", u8(0), host_handle(2))
    inks = [("Warm Red", 0.9, (52, 68, 48)), ("Reflex Blue", 1.0, (24, 20, -62)), ("Green", 0.4, (60, -70, 20))]
    for i in range(spots):
        spot(program, i, *inks[i % len(inks)])
    program.op("NewProfile", u8(1)).op("SetType", u8(1), profile_type(source_type))
    if source_type == 2:
        program.op("SetProcessProfileData", u8(1), host_handle(0))
    program.op("ProfileMake", u8(1), u8(1), u8(spots), *[u8(i) for i in range(spots)])
    program.op("NewProfile", u8(2)).op("SetType", u8(2), profile_type(1))
    program.op("SetProcessProfileData", u8(2), host_handle(1))
    for method, k in failures:
        arm(program, method, k)
    program.op("NewTransform", u8(0))
    program.op("TransformMake", u8(0), u8(1), u8(2), u8(0), u32(0), u32(0))
    process = 4 if source_type == 2 else 0
    program.op("TransformApply", u8(0), descriptor(process + spots, "CMYK", 16, 4, 0x10000),
               descriptor(3, "RGB ", 16, 4, 0x20000), u32(0), u32(0), u32(0), u32(0))
    program.op("TransformGetData", u8(0))
    return program


def main():
    directory = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "host_calls_fuzzer")
    os.makedirs(directory, exist_ok=True)
    for old in os.listdir(directory):
        os.remove(os.path.join(directory, old))

    overprint_build(Program()).save(directory, "overprint_build")
    overprint_build(Program(), source_type=3, spots=3).save(directory, "spot_only_build")
    overprint_build(Program(), failures=[("MakeSpotMixerXYZ", 2)]).save(directory, "second_mixer_fails")
    overprint_build(Program(), failures=[("ConcatTransforms", 1)]).save(directory, "concat_fails")
    overprint_build(Program(), failures=[("ReferenceProfile", 3)]).save(directory, "reference_refused")
    overprint_build(Program(True), failures=[("UnReferenceTransform", 2)]).save(directory, "give_back_refused")

    rebuild = overprint_build(Program())
    rebuild.op("TransformMake", u8(0), u8(1), u8(2), u8(1), i32(4), u32(0), u32(0))
    rebuild.op("TransformApply", u8(0), descriptor(70, "none", 1, 1, 0), descriptor(0, "XYZ ", 1, 1, 0),
               u32(1), u32(2), u32(3), u32(4))
    rebuild.save(directory, "rebuild_and_odd_descriptors")

    tables = Program()
    tables.op("NewTable", u8(0)).op("TableSetBaseSpace", u8(0), space("CMYK"))
    tables.op("TableSetIndexTable", u8(0), u8(7)).op("TableGetIndexTable", u8(0))
    tables.op("TableSetBaseSpace", u8(0), space("GRAY")).op("TableGetIndexTable", u8(0))
    tables.op("NewSpot", u8(0)).op("SpotSetIndexTable", u8(0), u8(0))
    tables.op("NewTable", u8(1)).op("SpotGetIndexTable", u8(0), u8(1)).op("TableGetIndexTable", u8(1))
    tables.op("TableSetBaseSpace", u8(1), space("none")).op("TableSetIndexTable", u8(1), u8(1))
    tables.save(directory, "tables")

    names = Program()
    names.op("NewSpot", u8(0)).op("SetName", u8(0), text("", pattern_length=600), u8(0)).op("GetName", u8(0))
    names.op("SetName", u8(0), text("Pantone\xe9"), u8(1), wide_text("Pant\u00f6ne")).op("GetName", u8(0))
    names.op("SetName", u8(0), text(""), u8(1), u8(1) + u16(700)).op("GetName", u8(0))
    names.op("CopySpot", u8(1), u8(0)).op("GetName", u8(1)).op("AssignSpot", u8(1), u8(1))
    names.save(directory, "names")

    copies = Program()
    copies.op("HostNewProfile", u8(HOST_CODES["fLab"]))
    copies.op("NewProfile", u8(0)).op("SetType", u8(0), profile_type(2))
    copies.op("SetProcessProfileData", u8(0), host_handle(0))
    spot(copies, 0, "Orange", 0.5, (70, 40, 70))
    copies.op("ProfileMake", u8(0), u8(1), u8(1), u8(0))
    copies.op("SetAlternateSpaceProfile", u8(0), u8(0))
    copies.op("NewProfile", u8(1)).op("GetAlternateSpaceProfile", u8(0), u8(1))
    copies.op("NewSpot", u8(1)).op("GetSpotColor", u8(1), u8(1), u8(0)).op("GetSpotColor", u8(1), u8(1), u8(5))
    copies.op("CopySpot", u8(2), u8(1)).op("AssignSpot", u8(0), u8(2))
    copies.op("GetProcessProfileData", u8(1)).op("IsValidProfile", u8(2), u8(1))
    copies.op("SetType", u8(1), u8(4)).op("IsValidProfile", u8(2), u8(1))
    copies.op("SetProcessProfileData", u8(0), u8(0x61))  # a small number, maybe no live handle
    copies.op("HostReleaseProfile", u8(0)).op("DeleteProfile", u8(0))
    copies.save(directory, "profile_copies")


if __name__ == "__main__":
    main()
