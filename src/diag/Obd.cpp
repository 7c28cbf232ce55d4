/*
 * Builds the OBD trouble-code list from the OBD data area of the live record and sends the three
 * OBD requests. Codes sit in 16 two-byte slots from offset 48. troubleCodeRows formats every slot,
 * troubleCodes keeps the non-empty ones, and TroubleCodeCollector tells when each four-byte chunk
 * of that area has arrived since a request, so the list can be taken whole.
 */
#include "Obd.h"

namespace kelvane {

namespace {
bool linkReady(const ControllerSession &s)
{
    return s.conn.Connected && s.linkState.PortOpen == 1;
}
} // namespace

std::string troubleCodeText(std::uint8_t first, std::uint8_t second)
{
    if (first == 0 && second == 0)
        return {};
    static const char Letters[] = { 'P', 'C', 'B', 'U' };
    static const char Hex[] = "0123456789ABCDEF";
    std::string t(5, ' ');
    // Example: bytes 0x41 0x2A give C (bits 7-6 = 01), 0 (bits 5-4 = 00), then 1, 2 and A:
    // "C012A".
    t[0] = Letters[(first >> 6) & 3];
    t[1] = static_cast<char>('0' + ((first >> 4) & 3));
    t[2] = Hex[first & 0x0F];
    t[3] = Hex[(second >> 4) & 0x0F];
    t[4] = Hex[second & 0x0F];
    return t;
}

std::array<std::string, TroubleCodeSlots> troubleCodeRows(const LiveData &live)
{
    std::array<std::string, TroubleCodeSlots> rows;
    for (int k = 0; k < TroubleCodeSlots; ++k) {
        const int at = TroubleCodeAreaOffset + 2 * k;
        rows[static_cast<std::size_t>(k)] = troubleCodeText(live.obd8(at), live.obd8(at + 1));
    }
    return rows;
}

std::vector<std::string> troubleCodes(const LiveData &live)
{
    std::vector<std::string> codes;
    for (const std::string &row : troubleCodeRows(live)) {
        if (!row.empty())
            codes.push_back(row);
    }
    return codes;
}

void TroubleCodeCollector::start()
{
    m_seen.fill(false);
    m_collecting = true;
}

bool TroubleCodeCollector::take(const LiveData &live)
{
    if (!m_collecting)
        return false;
    const int offset = live.u16(rec::ObdChunkOffset);
    // Offsets are in bytes and count only on a chunk boundary inside the code area (48-76): offset
    // 56 marks chunk 14, m_seen[2]; any other record marks nothing but still runs the completeness
    // check.
    if (offset % 4 == 0 && offset / 4 >= FirstChunk && offset / 4 < FirstChunk + Chunks)
        m_seen[static_cast<std::size_t>(offset / 4 - FirstChunk)] = true;
    for (bool seen : m_seen)
        if (!seen)
            return false;
    m_collecting = false;
    return true;
}

bool obdReadTroubleCodes(ControllerSession &s)
{
    if (!linkReady(s))
        return false;
    s.commands.SendObdReadErrors();
    return true;
}

bool obdReadAllData(ControllerSession &s)
{
    if (!linkReady(s))
        return false;
    s.commands.SendObdReadAll();
    return true;
}

bool obdEraseTroubleCodes(ControllerSession &s)
{
    if (!linkReady(s))
        return false;
    s.writes.command(ControllerCommand::ObdErase);
    // Blocks the caller for the whole delay before the read is requested.
    s.link.sleepMs(ObdEraseReadDelayMs);
    s.commands.SendObdReadErrors();
    return true;
}

} // namespace kelvane
