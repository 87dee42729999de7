// Decoders of the coded band planes of the printer job stream: JBIG stripes (through JBIG-KIT),
// the row-delta coder's rows and the word coder's bands. The job-stream reader decodes every band
// with them; the coders' tests use them for round trips.
//
// Nothing here trusts the coded bytes: every read and every write is checked against its buffer,
// and a plane that does not decode to exactly the expected rows is refused with a message that
// says where it went wrong.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bandcodecs {

// The 20-byte JBIG header (BIH) that the printer's stripes leave out: one plane, one layer, the
// given width in pixels and height in lines, one stripe of all lines, no adaptive-template
// movement, order 0, options LRLTWO and TPBON.
std::array<std::uint8_t, 20> JbigHeader(std::uint32_t width, std::uint32_t rows);

// Decodes one coded plane (bare stripe data closed by 0xFF 0x02) of width pixels (a multiple of 8)
// and rows lines into *plane (rows lines of width / 8 bytes).
bool DecodeJbigPlane(const std::uint8_t* data, std::size_t size, std::uint32_t width,
                     std::uint32_t rows, std::vector<std::uint8_t>* plane, std::string* error);

// Decodes rows rows of lineBytes bytes coded by the row-delta coder; size must be exactly the
// coded rows. *plane receives rows x lineBytes bytes.
bool DecodeRowDelta(const std::uint8_t* data, std::size_t size, std::size_t lineBytes,
                    std::size_t rows, std::vector<std::uint8_t>* plane, std::string* error);

// Decodes a band coded by the word coder: rows rows of lineBytes bytes (a multiple of 4), then,
// when present, the page's end records (*lastBand tells). size must be exactly the band.
bool DecodeWordBand(const std::uint8_t* data, std::size_t size, std::size_t lineBytes,
                    std::size_t rows, std::vector<std::uint8_t>* plane, bool* lastBand,
                    std::string* error);

}  // namespace bandcodecs
