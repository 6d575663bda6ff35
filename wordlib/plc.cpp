/*
 * Reads and writes the fixed-size table elements field by field, little-endian, and reads and
 * writes the Clx: a run of property lists each tagged 1, then the piece table tagged 2. Each
 * element's load and store hand the same field list to a pair of variadic helpers, so a field
 * added to one must be added to the other. The static_asserts check at compile time that the
 * fields' sizes add up to the element's kSize. readClx resets its output before it parses
 * anything. writeClx refuses a property list larger than kMaxPrcGrpprl and any pcdtClxt other than
 * 2.
 */
#include "wordlib/plc.h"

namespace scrivlet {

namespace {

// An element's fields lie in the file in the order of its members, without
// gaps, each little-endian in the size of its type: one list of the fields
// serves both directions.
template <class T>
void LoadField(const std::uint8_t*& p, T& v)
{
    // Only fields of 1, 2 or 4 bytes compile; a field of 8 bytes or a nested struct fails here
    // instead of being read in part.
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    if constexpr (sizeof(T) == 1)
        v = static_cast<T>(p[0]);
    else if constexpr (sizeof(T) == 2)
        v = static_cast<T>(Load16(p));
    else
        v = static_cast<T>(Load32(p));
    // Stepping by the field's own size lays the fields end to end; the pointer is taken by
    // reference so that each call starts where the one before stopped.
    p += sizeof(T);
}

template <class T>
void StoreField(std::uint8_t*& p, T v)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    if constexpr (sizeof(T) == 1)
        p[0] = static_cast<std::uint8_t>(v);
    else if constexpr (sizeof(T) == 2)
        Store16(p, static_cast<std::uint16_t>(v));
    else
        Store32(p, static_cast<std::uint32_t>(v));
    p += sizeof(T);
}

template <std::size_t Size, class... T>
void LoadFields(const std::uint8_t* p, T&... fields)
{
    // The comma fold runs left to right, so the fields are read in the order they are listed;
    // three fields of 2, 4 and 4 bytes compile only with a Size of 10.
    static_assert((sizeof(T) + ...) == Size, "the fields fill the element");
    (LoadField(p, fields), ...);
}

template <std::size_t Size, class... T>
void StoreFields(std::uint8_t* p, const T&... fields)
{
    static_assert((sizeof(T) + ...) == Size, "the fields fill the element");
    (StoreField(p, fields), ...);
}

} // namespace

void Pcd::load(const std::uint8_t* p) { LoadFields<kSize>(p, bits, fc, prm); }
void Pcd::store(std::uint8_t* p) const { StoreFields<kSize>(p, bits, fc, prm); }

void Sed::load(const std::uint8_t* p) { LoadFields<kSize>(p, fn, fcSepx, fnMpr, fcMpr); }
void Sed::store(std::uint8_t* p) const { StoreFields<kSize>(p, fn, fcSepx, fnMpr, fcMpr); }

void Ftxbxs::load(const std::uint8_t* p)
{
    LoadFields<kSize>(p, cTxbx, cReusable, fReusable, reserved, lid, txidUndo);
}
void Ftxbxs::store(std::uint8_t* p) const
{
    StoreFields<kSize>(p, cTxbx, cReusable, fReusable, reserved, lid, txidUndo);
}

void Tbkd::load(const std::uint8_t* p) { LoadFields<kSize>(p, itxbxs, dcpDepend, flags); }
void Tbkd::store(std::uint8_t* p) const { StoreFields<kSize>(p, itxbxs, dcpDepend, flags); }

void Fspa::load(const std::uint8_t* p)
{
    LoadFields<kSize>(p, spid, xaLeft, yaTop, xaRight, yaBottom, flags, cTxbx);
}
void Fspa::store(std::uint8_t* p) const
{
    StoreFields<kSize>(p, spid, xaLeft, yaTop, xaRight, yaBottom, flags, cTxbx);
}

void Fld::load(const std::uint8_t* p) { LoadFields<kSize>(p, ch, flt); }
void Fld::store(std::uint8_t* p) const { StoreFields<kSize>(p, ch, flt); }

void Elem4::load(const std::uint8_t* p) { LoadFields<kSize>(p, value); }
void Elem4::store(std::uint8_t* p) const { StoreFields<kSize>(p, value); }

bool readClx(ByteReader& in, Clx& out)
{
    out = Clx{};
    std::uint8_t clxt = 0;
    // peek8 leaves the byte in place: while the next byte is 1 another property list follows; the
    // first other byte ends the run and is read below as the piece table's tag.
    while (in.peek8(clxt) && clxt == 1) {
        std::uint16_t cb = 0;
        ByteReader grpprl;
        PropertyList list;
        // take bounds the list to its cb bytes, so readPropertyList cannot run into the following
        // record.
        if (!in.skip(1) || !in.u16(cb) || !in.take(cb, grpprl) || !readPropertyList(grpprl, list))
            return false;
        out.prcs.push_back(std::move(list));
    }
    std::uint32_t lcb = 0;
    ByteReader plc;
    // Exactly one piece table must follow the lists: a tag of 2, a 32-bit length, then that many
    // bytes of PLC; any other tag fails the read.
    if (!in.u8(out.pcdtClxt) || out.pcdtClxt != 2 || !in.u32(lcb) || !in.take(lcb, plc))
        return false;
    return readPlc(plc, out.pieces);
}

bool writeClx(const Clx& clx, StreamOut& out)
{
    for (const PropertyList& prc : clx.prcs) {
        std::size_t size = 0;
        // The size is written in 16 bits, so an oversized list is refused before any of its bytes
        // are written; lists written before it stay in `out`.
        if (!PropertyListSize(prc, size) || size > kMaxPrcGrpprl)
            return false;
        if (!out.u8(1) || !out.u16(static_cast<std::uint16_t>(size)) || !writePropertyList(prc, out))
            return false;
    }
    if (clx.pcdtClxt != 2)
        return false;
    // The length is computed by PlcSize before writePlc runs, so the two must agree for the length
    // to describe the bytes that follow it.
    return out.u8(2) && out.u32(static_cast<std::uint32_t>(PlcSize(clx.pieces))) && writePlc(clx.pieces, out);
}

} // namespace scrivlet
