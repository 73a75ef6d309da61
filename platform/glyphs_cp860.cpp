// The glyph of every code page 860 byte as UTF-8. Screen cells and console text hold
// code page 860 bytes; only what is shown to a person (the terminal, the headless
// transcript, screen dumps) is UTF-8. Control bytes 0x00-0x1F and 0x7F are shown as the
// PC's glyphs for them (0x00 as a blank), so that no control byte ever reaches a terminal.
#include "platform/glyphs_cp860.h"

namespace vok {

namespace {

const char* const kGlyphs[256] = {
    "\x20",  // 00
    "\xe2\x98\xba",  // 01
    "\xe2\x98\xbb",  // 02
    "\xe2\x99\xa5",  // 03
    "\xe2\x99\xa6",  // 04
    "\xe2\x99\xa3",  // 05
    "\xe2\x99\xa0",  // 06
    "\xe2\x80\xa2",  // 07
    "\xe2\x97\x98",  // 08
    "\xe2\x97\x8b",  // 09
    "\xe2\x97\x99",  // 0A
    "\xe2\x99\x82",  // 0B
    "\xe2\x99\x80",  // 0C
    "\xe2\x99\xaa",  // 0D
    "\xe2\x99\xab",  // 0E
    "\xe2\x98\xbc",  // 0F
    "\xe2\x96\xba",  // 10
    "\xe2\x97\x84",  // 11
    "\xe2\x86\x95",  // 12
    "\xe2\x80\xbc",  // 13
    "\xc2\xb6",  // 14
    "\xc2\xa7",  // 15
    "\xe2\x96\xac",  // 16
    "\xe2\x86\xa8",  // 17
    "\xe2\x86\x91",  // 18
    "\xe2\x86\x93",  // 19
    "\xe2\x86\x92",  // 1A
    "\xe2\x86\x90",  // 1B
    "\xe2\x88\x9f",  // 1C
    "\xe2\x86\x94",  // 1D
    "\xe2\x96\xb2",  // 1E
    "\xe2\x96\xbc",  // 1F
    "\x20",  // 20
    "\x21",  // 21 !
    "\x22",  // 22 "
    "\x23",  // 23 #
    "\x24",  // 24 $
    "\x25",  // 25 %
    "\x26",  // 26 &
    "\x27",  // 27 '
    "\x28",  // 28 (
    "\x29",  // 29 )
    "\x2a",  // 2A *
    "\x2b",  // 2B +
    "\x2c",  // 2C ,
    "\x2d",  // 2D -
    "\x2e",  // 2E .
    "\x2f",  // 2F /
    "\x30",  // 30 0
    "\x31",  // 31 1
    "\x32",  // 32 2
    "\x33",  // 33 3
    "\x34",  // 34 4
    "\x35",  // 35 5
    "\x36",  // 36 6
    "\x37",  // 37 7
    "\x38",  // 38 8
    "\x39",  // 39 9
    "\x3a",  // 3A :
    "\x3b",  // 3B ;
    "\x3c",  // 3C <
    "\x3d",  // 3D =
    "\x3e",  // 3E >
    "\x3f",  // 3F ?
    "\x40",  // 40 @
    "\x41",  // 41 A
    "\x42",  // 42 B
    "\x43",  // 43 C
    "\x44",  // 44 D
    "\x45",  // 45 E
    "\x46",  // 46 F
    "\x47",  // 47 G
    "\x48",  // 48 H
    "\x49",  // 49 I
    "\x4a",  // 4A J
    "\x4b",  // 4B K
    "\x4c",  // 4C L
    "\x4d",  // 4D M
    "\x4e",  // 4E N
    "\x4f",  // 4F O
    "\x50",  // 50 P
    "\x51",  // 51 Q
    "\x52",  // 52 R
    "\x53",  // 53 S
    "\x54",  // 54 T
    "\x55",  // 55 U
    "\x56",  // 56 V
    "\x57",  // 57 W
    "\x58",  // 58 X
    "\x59",  // 59 Y
    "\x5a",  // 5A Z
    "\x5b",  // 5B [
    "\x5c",  // 5C backslash
    "\x5d",  // 5D ]
    "\x5e",  // 5E ^
    "\x5f",  // 5F _
    "\x60",  // 60 `
    "\x61",  // 61 a
    "\x62",  // 62 b
    "\x63",  // 63 c
    "\x64",  // 64 d
    "\x65",  // 65 e
    "\x66",  // 66 f
    "\x67",  // 67 g
    "\x68",  // 68 h
    "\x69",  // 69 i
    "\x6a",  // 6A j
    "\x6b",  // 6B k
    "\x6c",  // 6C l
    "\x6d",  // 6D m
    "\x6e",  // 6E n
    "\x6f",  // 6F o
    "\x70",  // 70 p
    "\x71",  // 71 q
    "\x72",  // 72 r
    "\x73",  // 73 s
    "\x74",  // 74 t
    "\x75",  // 75 u
    "\x76",  // 76 v
    "\x77",  // 77 w
    "\x78",  // 78 x
    "\x79",  // 79 y
    "\x7a",  // 7A z
    "\x7b",  // 7B {
    "\x7c",  // 7C |
    "\x7d",  // 7D }
    "\x7e",  // 7E ~
    "\xe2\x8c\x82",  // 7F ⌂
    "\xc3\x87",  // 80 Ç
    "\xc3\xbc",  // 81 ü
    "\xc3\xa9",  // 82 é
    "\xc3\xa2",  // 83 â
    "\xc3\xa3",  // 84 ã
    "\xc3\xa0",  // 85 à
    "\xc3\x81",  // 86 Á
    "\xc3\xa7",  // 87 ç
    "\xc3\xaa",  // 88 ê
    "\xc3\x8a",  // 89 Ê
    "\xc3\xa8",  // 8A è
    "\xc3\x8d",  // 8B Í
    "\xc3\x94",  // 8C Ô
    "\xc3\xac",  // 8D ì
    "\xc3\x83",  // 8E Ã
    "\xc3\x82",  // 8F Â
    "\xc3\x89",  // 90 É
    "\xc3\x80",  // 91 À
    "\xc3\x88",  // 92 È
    "\xc3\xb4",  // 93 ô
    "\xc3\xb5",  // 94 õ
    "\xc3\xb2",  // 95 ò
    "\xc3\x9a",  // 96 Ú
    "\xc3\xb9",  // 97 ù
    "\xc3\x8c",  // 98 Ì
    "\xc3\x95",  // 99 Õ
    "\xc3\x9c",  // 9A Ü
    "\xc2\xa2",  // 9B ¢
    "\xc2\xa3",  // 9C £
    "\xc3\x99",  // 9D Ù
    "\xe2\x82\xa7",  // 9E ₧
    "\xc3\x93",  // 9F Ó
    "\xc3\xa1",  // A0 á
    "\xc3\xad",  // A1 í
    "\xc3\xb3",  // A2 ó
    "\xc3\xba",  // A3 ú
    "\xc3\xb1",  // A4 ñ
    "\xc3\x91",  // A5 Ñ
    "\xc2\xaa",  // A6 ª
    "\xc2\xba",  // A7 º
    "\xc2\xbf",  // A8 ¿
    "\xc3\x92",  // A9 Ò
    "\xc2\xac",  // AA ¬
    "\xc2\xbd",  // AB ½
    "\xc2\xbc",  // AC ¼
    "\xc2\xa1",  // AD ¡
    "\xc2\xab",  // AE «
    "\xc2\xbb",  // AF »
    "\xe2\x96\x91",  // B0 ░
    "\xe2\x96\x92",  // B1 ▒
    "\xe2\x96\x93",  // B2 ▓
    "\xe2\x94\x82",  // B3 │
    "\xe2\x94\xa4",  // B4 ┤
    "\xe2\x95\xa1",  // B5 ╡
    "\xe2\x95\xa2",  // B6 ╢
    "\xe2\x95\x96",  // B7 ╖
    "\xe2\x95\x95",  // B8 ╕
    "\xe2\x95\xa3",  // B9 ╣
    "\xe2\x95\x91",  // BA ║
    "\xe2\x95\x97",  // BB ╗
    "\xe2\x95\x9d",  // BC ╝
    "\xe2\x95\x9c",  // BD ╜
    "\xe2\x95\x9b",  // BE ╛
    "\xe2\x94\x90",  // BF ┐
    "\xe2\x94\x94",  // C0 └
    "\xe2\x94\xb4",  // C1 ┴
    "\xe2\x94\xac",  // C2 ┬
    "\xe2\x94\x9c",  // C3 ├
    "\xe2\x94\x80",  // C4 ─
    "\xe2\x94\xbc",  // C5 ┼
    "\xe2\x95\x9e",  // C6 ╞
    "\xe2\x95\x9f",  // C7 ╟
    "\xe2\x95\x9a",  // C8 ╚
    "\xe2\x95\x94",  // C9 ╔
    "\xe2\x95\xa9",  // CA ╩
    "\xe2\x95\xa6",  // CB ╦
    "\xe2\x95\xa0",  // CC ╠
    "\xe2\x95\x90",  // CD ═
    "\xe2\x95\xac",  // CE ╬
    "\xe2\x95\xa7",  // CF ╧
    "\xe2\x95\xa8",  // D0 ╨
    "\xe2\x95\xa4",  // D1 ╤
    "\xe2\x95\xa5",  // D2 ╥
    "\xe2\x95\x99",  // D3 ╙
    "\xe2\x95\x98",  // D4 ╘
    "\xe2\x95\x92",  // D5 ╒
    "\xe2\x95\x93",  // D6 ╓
    "\xe2\x95\xab",  // D7 ╫
    "\xe2\x95\xaa",  // D8 ╪
    "\xe2\x94\x98",  // D9 ┘
    "\xe2\x94\x8c",  // DA ┌
    "\xe2\x96\x88",  // DB █
    "\xe2\x96\x84",  // DC ▄
    "\xe2\x96\x8c",  // DD ▌
    "\xe2\x96\x90",  // DE ▐
    "\xe2\x96\x80",  // DF ▀
    "\xce\xb1",  // E0 α
    "\xc3\x9f",  // E1 ß
    "\xce\x93",  // E2 Γ
    "\xcf\x80",  // E3 π
    "\xce\xa3",  // E4 Σ
    "\xcf\x83",  // E5 σ
    "\xc2\xb5",  // E6 µ
    "\xcf\x84",  // E7 τ
    "\xce\xa6",  // E8 Φ
    "\xce\x98",  // E9 Θ
    "\xce\xa9",  // EA Ω
    "\xce\xb4",  // EB δ
    "\xe2\x88\x9e",  // EC ∞
    "\xcf\x86",  // ED φ
    "\xce\xb5",  // EE ε
    "\xe2\x88\xa9",  // EF ∩
    "\xe2\x89\xa1",  // F0 ≡
    "\xc2\xb1",  // F1 ±
    "\xe2\x89\xa5",  // F2 ≥
    "\xe2\x89\xa4",  // F3 ≤
    "\xe2\x8c\xa0",  // F4 ⌠
    "\xe2\x8c\xa1",  // F5 ⌡
    "\xc3\xb7",  // F6 ÷
    "\xe2\x89\x88",  // F7 ≈
    "\xc2\xb0",  // F8 °
    "\xe2\x88\x99",  // F9 ∙
    "\xc2\xb7",  // FA ·
    "\xe2\x88\x9a",  // FB √
    "\xe2\x81\xbf",  // FC ⁿ
    "\xc2\xb2",  // FD ²
    "\xe2\x96\xa0",  // FE ■
    "\xc2\xa0",  // FF
};

}  // namespace

const char* cp860_glyph(unsigned char byte) { return kGlyphs[byte]; }

std::string cp860_to_utf8(const unsigned char* bytes, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out += kGlyphs[bytes[i]];
    return out;
}

int cp860_from_utf8(const unsigned char* bytes, std::size_t n) {
    // Bytes 0x20-0x7E are themselves; every other character is looked up among the
    // glyphs of 0x80-0xFF (the control bytes' glyphs are not typed characters).
    if (n == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F) return bytes[0];
    for (int b = 0x80; b < 0x100; ++b) {
        const char* g = kGlyphs[b];
        std::size_t len = 0;
        while (g[len] != 0) ++len;
        if (len != n) continue;
        std::size_t i = 0;
        while (i < n && static_cast<unsigned char>(g[i]) == bytes[i]) ++i;
        if (i == n) return b;
    }
    return -1;
}

std::size_t utf8_sequence(const unsigned char* bytes, std::size_t avail) {
    if (avail == 0) return 0;
    const unsigned char b = bytes[0];
    if (b < 0x80) return 1;
    // The lead byte gives the length and the range of the second byte (which rules out
    // overlong forms, surrogates and code points beyond U+10FFFF); the rest are 80-BF.
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b == 0xE0) n = 3, lo = 0xA0;
    else if (b == 0xED) n = 3, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) n = 3;
    else if (b == 0xF0) n = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) n = 4;
    else if (b == 0xF4) n = 4, hi = 0x8F;
    else return 0;
    if (avail < n || bytes[1] < lo || bytes[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((bytes[i] & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace vok
