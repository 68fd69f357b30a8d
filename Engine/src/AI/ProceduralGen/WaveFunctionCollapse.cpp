#include "AI/ProceduralGen/WaveFunctionCollapse.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <unordered_map>

#include "AI/ProceduralGen/ProceduralBounds.h"
#include "Math/SeededRandom.h"

namespace Orvek::ProceduralGen {

std::vector<WFCTile> OpenTileSet(uint32_t count)
{
    std::vector<int32_t> every(count);
    for (uint32_t i = 0; i < count; ++i) {
        every[i] = static_cast<int32_t>(i);
    }
    std::vector<WFCTile> tiles(count);
    for (uint32_t i = 0; i < count; ++i) {
        tiles[i].id = static_cast<int32_t>(i);
        tiles[i].allowed = {every, every, every, every};
    }
    return tiles;
}

namespace {

constexpr std::size_t kMaxSnapshots = 256;
constexpr std::size_t kUndoBudgetBytes = std::size_t{256} << 20;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

/// A set of cell indices with a three-level summary, so the lowest member is found in a few word scans.
class CellSet {
public:
    explicit CellSet(std::size_t cells) { Reset(cells); }

    /// Empties the set for a grid of cells, keeping the storage.
    void Reset(std::size_t cells)
    {
        m_Bits.assign((cells + 63) / 64, 0);
        m_Words.assign((m_Bits.size() + 63) / 64, 0);
        m_Blocks.assign((m_Words.size() + 63) / 64, 0);
    }

    /// Inserts 0 .. count − 1 into an empty set.
    void InsertFirst(std::size_t count)
    {
        SetLowBits(m_Bits, count);
        SetLowBits(m_Words, (count + 63) / 64);
        SetLowBits(m_Blocks, (count + 4095) / 4096);
    }

    [[gnu::always_inline]] void Insert(std::size_t i)
    {
        m_Bits[i >> 6] |= uint64_t{1} << (i & 63);
        m_Words[i >> 12] |= uint64_t{1} << ((i >> 6) & 63);
        m_Blocks[i >> 18] |= uint64_t{1} << ((i >> 12) & 63);
    }

    [[gnu::always_inline]] void Erase(std::size_t i)
    {
        uint64_t& bits = m_Bits[i >> 6];
        bits &= ~(uint64_t{1} << (i & 63));
        if (bits != 0) {
            return;
        }
        uint64_t& words = m_Words[i >> 12];
        words &= ~(uint64_t{1} << ((i >> 6) & 63));
        if (words == 0) {
            m_Blocks[i >> 18] &= ~(uint64_t{1} << ((i >> 12) & 63));
        }
    }

    std::size_t First() const
    {
        for (std::size_t b = 0; b < m_Blocks.size(); ++b) {
            if (m_Blocks[b] != 0) {
                const std::size_t w = (b << 6) + static_cast<std::size_t>(std::countr_zero(m_Blocks[b]));
                const std::size_t k = (w << 6) + static_cast<std::size_t>(std::countr_zero(m_Words[w]));
                return (k << 6) + static_cast<std::size_t>(std::countr_zero(m_Bits[k]));
            }
        }
        return kNone;
    }

private:
    static void SetLowBits(std::vector<uint64_t>& words, std::size_t count)
    {
        std::fill_n(words.begin(), count / 64, ~uint64_t{0});
        if (count % 64 != 0) {
            words[count / 64] |= (uint64_t{1} << (count % 64)) - 1;
        }
    }

    std::vector<uint64_t> m_Bits;
    std::vector<uint64_t> m_Words;
    std::vector<uint64_t> m_Blocks;
};

/// A cell's state before its first change since the newest snapshot.
template <uint32_t W>
struct UndoEntry {
    uint32_t cell;
    uint16_t count;
    uint8_t collapsed;
    uint64_t set[W];
};

/// The grid-sized storage of a solver, kept between runs on one thread: fresh vectors of this size cost page
/// faults on first touch that rival the solving itself.
template <uint32_t W>
struct SolverBuffers {
    std::vector<uint64_t> possible;
    std::vector<uint16_t> count;
    std::vector<uint8_t> collapsed;
    std::vector<uint32_t> stamp;
    std::vector<std::unique_ptr<CellSet>> buckets;
    std::vector<UndoEntry<W>> undoEntries;
    std::vector<std::size_t> stack;
};

/// Tile counts up to this get a table of every set's support (4 × 2^count words).
constexpr uint32_t kSubsetSupportTilesAtMost = 8;

/// Grids above this many cells give their storage back after the run rather than keep it.
constexpr std::size_t kKeptCellsAtMost = std::size_t{512} * 512;

/// W words of 64 tile bits per cell, fixed at compile time so the set loops unroll.
template <uint32_t W>
class Solver {
public:
    Solver(const WFCParams& params, SolverBuffers<W>& kept)
        : m_Params(params), m_Width(params.width), m_Height(params.height),
          m_Cells(static_cast<std::size_t>(params.width) * params.height),
          m_Tiles(static_cast<uint32_t>(params.tiles.size())), m_Possible(std::move(kept.possible)),
          m_Count(std::move(kept.count)), m_Collapsed(std::move(kept.collapsed)), m_Stamp(std::move(kept.stamp)),
          m_Buckets(std::move(kept.buckets)), m_BucketSizes(m_Tiles + 1, 0), m_NonEmpty((m_Tiles + 1 + 63) / 64, 0),
          m_UndoEntries(std::move(kept.undoEntries)), m_Stack(std::move(kept.stack)), m_Rng(params.seed)
    {
        BuildSupport();
        m_Possible.resize(m_Cells * m_SetWords);
        m_Count.assign(m_Cells, static_cast<uint16_t>(m_Tiles));
        m_Collapsed.assign(m_Cells, 0);
        m_Stamp.assign(m_Cells, 0);
        m_Buckets.resize(m_Tiles + 1);
        for (const std::unique_ptr<CellSet>& bucket : m_Buckets) {
            if (bucket) {
                bucket->Reset(m_Cells);
            }
        }
        m_UndoEntries.clear();
        m_UndoEntries.reserve(m_Cells);
        m_Stack.clear();
        std::vector<uint64_t> full(m_SetWords, 0);
        for (uint32_t k = 0; k < m_Tiles; ++k) {
            full[k >> 6] |= uint64_t{1} << (k & 63);
        }
        for (std::size_t c = 0; c < m_Cells; ++c) {
            std::copy(full.begin(), full.end(), m_Possible.begin() + static_cast<std::ptrdiff_t>(c * m_SetWords));
        }
        Bucket(m_Tiles).InsertFirst(m_Cells);
        m_BucketSizes[m_Tiles] = m_Cells;
        m_NonEmpty[m_Tiles >> 6] |= uint64_t{1} << (m_Tiles & 63);
    }

    WFCResult Run(WFCStats* stats)
    {
        WFCResult result;
        const bool success = Loop();
        result.success = success;
        result.grid = ProceduralGrid<int32_t>(m_Width, m_Height, 0);
        for (std::size_t c = 0; c < m_Cells; ++c) {
            const uint32_t tile = LowestTile(c);
            result.grid.cells[c] = tile < m_Tiles ? m_Params.tiles[tile].id : 0;
        }
        NotePeakUndo();
        if (stats != nullptr) {
            stats->backtracks = m_Backtracks;
            stats->peakUndoBytes = m_PeakUndoBytes;
        }
        return result;
    }

    /// Hands the grid-sized storage back for the next run, or frees it when the grid was large.
    void GiveBack(SolverBuffers<W>& kept)
    {
        if (m_Cells > kKeptCellsAtMost) {
            kept = {};
            return;
        }
        kept.possible = std::move(m_Possible);
        kept.count = std::move(m_Count);
        kept.collapsed = std::move(m_Collapsed);
        kept.stamp = std::move(m_Stamp);
        kept.buckets = std::move(m_Buckets);
        kept.undoEntries = std::move(m_UndoEntries);
        kept.stack = std::move(m_Stack);
    }

private:
    struct Snapshot {
        std::size_t mark; ///< undo entries before this belong to older snapshots
        std::size_t cell; ///< the cell chosen when it was taken
    };

    bool Loop()
    {
        const auto maxBacktracks = static_cast<int64_t>(m_Params.maxBacktracks);
        while (true) {
            const std::size_t fewest = FewestTilesBucket();
            if (fewest == kNone) {
                return m_CollapsedCount == m_Cells;
            }
            if (fewest == 0) {
                return false;
            }
            const std::size_t cell = m_Buckets[fewest]->First();
            if (m_Backtracks < maxBacktracks && m_Snapshots.size() < kMaxSnapshots && UndoRoomForOneMore()) {
                m_Snapshots.push_back({m_UndoEntries.size(), cell});
                NextGeneration();
            }
            const uint32_t tile = NthTile(cell, m_Rng.Below(m_Count[cell]));
            uint64_t single[W] = {};
            single[tile >> 6] = uint64_t{1} << (tile & 63);
            Assign(cell, single, 1, 1);
            // A lone tile that allows every tile on every side can take nothing from its neighbours.
            if (m_AllowsEverything[tile] != 0 || Propagate(cell)) {
                if (m_CollapsedCount >= m_Cells) {
                    return true;
                }
                continue;
            }
            if (m_Snapshots.empty() || m_Backtracks >= maxBacktracks) {
                return false;
            }
            ++m_Backtracks;
            const Snapshot top = m_Snapshots.back();
            Restore(top.mark);
            // Recorded past the mark, so a later restore of this snapshot brings the tile back.
            uint64_t* set = Set(top.cell);
            const uint64_t bit = uint64_t{1} << (tile & 63);
            if ((set[tile >> 6] & bit) != 0) {
                uint64_t fewer[W];
                std::copy_n(set, W, fewer);
                fewer[tile >> 6] &= ~bit;
                Assign(top.cell, fewer, static_cast<uint16_t>(m_Count[top.cell] - 1), 0);
            }
            if (m_Count[top.cell] == 0) {
                m_Snapshots.pop_back();
                if (m_Snapshots.empty()) {
                    ClearUndo();
                }
            }
        }
    }

    bool Propagate(std::size_t start)
    {
        m_Stack.clear();
        m_Stack.push_back(start);
        uint64_t support[W];
        while (!m_Stack.empty()) {
            const std::size_t cell = m_Stack.back();
            m_Stack.pop_back();
            // A lone tile that allows every tile on every side can take nothing from its neighbours.
            if (m_Count[cell] == 1 && m_AllowsEverything[LowestTile(cell)]) {
                continue;
            }
            const auto x = static_cast<uint32_t>(cell % m_Width);
            const auto y = static_cast<uint32_t>(cell / m_Width);
            for (uint32_t d = 0; d < 4; ++d) {
                // Whatever the cell holds, every tile stays possible beside it this way.
                if (m_OpenDirection[d] != 0) {
                    continue;
                }
                std::size_t neighbour = 0;
                switch (static_cast<WFCDirection>(d)) {
                case WFCDirection::Up:
                    if (y == 0)
                        continue;
                    neighbour = cell - m_Width;
                    break;
                case WFCDirection::Down:
                    if (y + 1 >= m_Height)
                        continue;
                    neighbour = cell + m_Width;
                    break;
                case WFCDirection::Right:
                    if (x + 1 >= m_Width)
                        continue;
                    neighbour = cell + 1;
                    break;
                case WFCDirection::Left:
                    if (x == 0)
                        continue;
                    neighbour = cell - 1;
                    break;
                }
                if (m_Collapsed[neighbour] != 0) {
                    continue;
                }
                SupportOf(cell, d, support);
                const uint64_t* current = Set(neighbour);
                bool lost = false;
                int32_t left = 0;
                for (uint32_t w = 0; w < m_SetWords; ++w) {
                    const uint64_t kept = current[w] & support[w];
                    lost = lost || kept != current[w];
                    left += std::popcount(kept);
                    support[w] = kept;
                }
                if (!lost) {
                    continue;
                }
                Assign(neighbour, support, static_cast<uint16_t>(left), 0);
                if (left == 0) {
                    return false;
                }
                m_Stack.push_back(neighbour);
            }
        }
        return true;
    }

    /// The tiles that some tile possible at cell allows in direction d.
    void SupportOf(std::size_t cell, uint32_t d, uint64_t* out) const
    {
        if (m_Count[cell] == m_Tiles) {
            std::copy_n(&m_FullSupport[d * m_SetWords], m_SetWords, out);
            return;
        }
        const uint64_t* set = Set(cell);
        if (!m_SubsetSupport.empty()) {
            out[0] = m_SubsetSupport[set[0] * 4 + d];
            return;
        }
        std::fill_n(out, m_SetWords, 0);
        for (uint32_t w = 0; w < m_SetWords; ++w) {
            for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
                const uint32_t tile = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
                const uint64_t* allowed = &m_Support[(static_cast<std::size_t>(tile) * 4 + d) * m_SetWords];
                for (uint32_t v = 0; v < m_SetWords; ++v) {
                    out[v] |= allowed[v];
                }
            }
        }
    }

    void BuildSupport()
    {
        std::unordered_map<int32_t, uint32_t> positionOf;
        for (uint32_t k = 0; k < m_Tiles; ++k) {
            positionOf[m_Params.tiles[k].id] = k;
        }
        m_Support.assign(static_cast<std::size_t>(m_Tiles) * 4 * m_SetWords, 0);
        m_FullSupport.assign(4 * static_cast<std::size_t>(m_SetWords), 0);
        for (uint32_t k = 0; k < m_Tiles; ++k) {
            for (uint32_t d = 0; d < 4; ++d) {
                uint64_t* mask = &m_Support[(static_cast<std::size_t>(k) * 4 + d) * m_SetWords];
                for (const int32_t id : m_Params.tiles[k].allowed[d]) {
                    const auto found = positionOf.find(id);
                    if (found != positionOf.end()) {
                        mask[found->second >> 6] |= uint64_t{1} << (found->second & 63);
                    }
                }
                for (uint32_t w = 0; w < m_SetWords; ++w) {
                    m_FullSupport[d * m_SetWords + w] |= mask[w];
                }
            }
        }
        uint64_t all[W] = {};
        for (uint32_t k = 0; k < m_Tiles; ++k) {
            all[k >> 6] |= uint64_t{1} << (k & 63);
        }
        m_AllowsEverything.assign(m_Tiles, 0);
        for (uint32_t k = 0; k < m_Tiles; ++k) {
            bool every = true;
            for (uint32_t d = 0; d < 4; ++d) {
                const uint64_t* mask = &m_Support[(static_cast<std::size_t>(k) * 4 + d) * m_SetWords];
                every = every && std::equal(mask, mask + W, all);
            }
            m_AllowsEverything[k] = every ? 1 : 0;
        }
        for (uint32_t d = 0; d < 4; ++d) {
            bool open = true;
            for (uint32_t k = 0; k < m_Tiles; ++k) {
                const uint64_t* mask = &m_Support[(static_cast<std::size_t>(k) * 4 + d) * m_SetWords];
                open = open && std::equal(mask, mask + W, all);
            }
            m_OpenDirection[d] = open ? 1 : 0;
        }
        // With few tiles, the support of every set is looked up rather than gathered tile by tile.
        m_SubsetSupport.clear();
        if (W == 1 && m_Tiles <= kSubsetSupportTilesAtMost) {
            const std::size_t subsets = std::size_t{1} << m_Tiles;
            m_SubsetSupport.assign(subsets * 4, 0);
            for (std::size_t subset = 1; subset < subsets; ++subset) {
                const std::size_t tile = static_cast<std::size_t>(std::countr_zero(subset));
                for (uint32_t d = 0; d < 4; ++d) {
                    m_SubsetSupport[subset * 4 + d] =
                        m_SubsetSupport[(subset & (subset - 1)) * 4 + d] | m_Support[tile * 4 + d];
                }
            }
        }
    }

    uint64_t* Set(std::size_t cell) { return &m_Possible[cell * m_SetWords]; }
    const uint64_t* Set(std::size_t cell) const { return &m_Possible[cell * m_SetWords]; }

    uint32_t NthTile(std::size_t cell, uint32_t n) const
    {
        if (m_Count[cell] == m_Tiles) {
            return n;
        }
        const uint64_t* set = Set(cell);
        for (uint32_t w = 0; w < m_SetWords; ++w) {
            for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
                if (n-- == 0) {
                    return w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
                }
            }
        }
        return m_Tiles;
    }

    uint32_t LowestTile(std::size_t cell) const
    {
        const uint64_t* set = Set(cell);
        for (uint32_t w = 0; w < m_SetWords; ++w) {
            if (set[w] != 0) {
                return w * 64 + static_cast<uint32_t>(std::countr_zero(set[w]));
            }
        }
        return m_Tiles;
    }

    [[gnu::always_inline]] CellSet& Bucket(std::size_t count)
    {
        if (!m_Buckets[count]) [[unlikely]] {
            MakeBucket(count);
        }
        return *m_Buckets[count];
    }

    [[gnu::noinline]] void MakeBucket(std::size_t count) { m_Buckets[count] = std::make_unique<CellSet>(m_Cells); }

    [[gnu::always_inline]] void Enter(std::size_t cell, std::size_t count)
    {
        Bucket(count).Insert(cell);
        if (m_BucketSizes[count]++ == 0) {
            m_NonEmpty[count >> 6] |= uint64_t{1} << (count & 63);
        }
    }

    [[gnu::always_inline]] void Leave(std::size_t cell, std::size_t count)
    {
        m_Buckets[count]->Erase(cell);
        if (--m_BucketSizes[count] == 0) {
            m_NonEmpty[count >> 6] &= ~(uint64_t{1} << (count & 63));
        }
    }

    std::size_t FewestTilesBucket() const
    {
        for (std::size_t w = 0; w < m_NonEmpty.size(); ++w) {
            if (m_NonEmpty[w] != 0) {
                return (w << 6) + static_cast<std::size_t>(std::countr_zero(m_NonEmpty[w]));
            }
        }
        return kNone;
    }

    /// Gives cell a new state, keeping the buckets and the collapsed count, and saving the old state for the
    /// snapshots once per generation.
    [[gnu::always_inline]] void Assign(std::size_t cell, const uint64_t* set, uint16_t count, uint8_t collapsed)
    {
        if (!m_Snapshots.empty() && m_Stamp[cell] != m_Generation) {
            m_Stamp[cell] = m_Generation;
            UndoEntry<W>& entry = m_UndoEntries.emplace_back();
            entry.cell = static_cast<uint32_t>(cell);
            entry.count = m_Count[cell];
            entry.collapsed = m_Collapsed[cell];
            std::copy_n(Set(cell), W, entry.set);
        }
        Write(cell, set, count, collapsed);
    }

    [[gnu::always_inline]] void Write(std::size_t cell, const uint64_t* set, uint16_t count, uint8_t collapsed)
    {
        if (m_Collapsed[cell] == 0) {
            Leave(cell, m_Count[cell]);
        } else {
            --m_CollapsedCount;
        }
        std::copy_n(set, m_SetWords, Set(cell));
        m_Count[cell] = count;
        m_Collapsed[cell] = collapsed;
        if (collapsed == 0) {
            Enter(cell, count);
        } else {
            ++m_CollapsedCount;
        }
    }

    /// Undoes every change recorded since mark, newest first, so each cell ends as it was at the mark.
    void Restore(std::size_t mark)
    {
        NotePeakUndo();
        while (m_UndoEntries.size() > mark) {
            const UndoEntry<W>& entry = m_UndoEntries.back();
            Write(entry.cell, entry.set, entry.count, entry.collapsed);
            m_UndoEntries.pop_back();
        }
        NextGeneration();
    }

    void ClearUndo()
    {
        NotePeakUndo();
        m_UndoEntries.clear();
    }

    /// The trail only grows between restores, so its peak is taken before each shrink and at the end.
    void NotePeakUndo() { m_PeakUndoBytes = std::max(m_PeakUndoBytes, m_UndoEntries.size() * UndoEntryBytes()); }

    /// Starts a new generation; on wrap-around every stamp is cleared so no cell looks saved.
    void NextGeneration()
    {
        if (++m_Generation == 0) {
            std::fill(m_Stamp.begin(), m_Stamp.end(), 0);
            m_Generation = 1;
        }
    }

    static constexpr std::size_t UndoEntryBytes() { return sizeof(UndoEntry<W>); }

    /// A generation records each cell at most once, so a new snapshot can add at most one grid's worth.
    bool UndoRoomForOneMore() const { return (m_UndoEntries.size() + m_Cells) * UndoEntryBytes() <= kUndoBudgetBytes; }

    const WFCParams& m_Params;
    uint32_t m_Width;
    uint32_t m_Height;
    std::size_t m_Cells;
    uint32_t m_Tiles;
    static constexpr uint32_t m_SetWords = W;
    std::vector<uint64_t> m_Possible; ///< m_SetWords words per cell: the tile positions still possible
    std::vector<uint16_t> m_Count;
    std::vector<uint8_t> m_Collapsed;
    std::vector<uint32_t> m_Stamp;                   ///< the generation that last saved the cell
    std::vector<uint64_t> m_Support;                 ///< per tile and direction, the positions it allows
    std::vector<uint64_t> m_FullSupport;             ///< per direction, what all tiles together allow
    std::vector<uint8_t> m_AllowsEverything;         ///< per tile: its lists name every tile on every side
    uint8_t m_OpenDirection[4] = {};                 ///< per direction: every tile allows every tile that way
    std::vector<uint64_t> m_SubsetSupport;           ///< with one word of few tiles: per set and direction
    std::vector<std::unique_ptr<CellSet>> m_Buckets; ///< uncollapsed cells by their count of possible tiles
    std::vector<std::size_t> m_BucketSizes;
    std::vector<uint64_t> m_NonEmpty; ///< one bit per bucket that holds a cell
    std::size_t m_CollapsedCount = 0;
    int64_t m_Backtracks = 0;
    uint32_t m_Generation = 1;
    std::vector<Snapshot> m_Snapshots;
    std::vector<UndoEntry<W>> m_UndoEntries;
    std::size_t m_PeakUndoBytes = 0;
    std::vector<std::size_t> m_Stack;
    Math::SeededRandom m_Rng;
};

template <uint32_t W>
WFCResult Solve(const WFCParams& params, WFCStats* stats)
{
    thread_local SolverBuffers<W> kept;
    Solver<W> solver(params, kept);
    WFCResult result = solver.Run(stats);
    solver.GiveBack(kept);
    return result;
}

} // namespace

WFCResult GenerateWFC(const WFCParams& params, const char** outBound, WFCStats* outStats)
{
    if (params.width == 0 || params.height == 0 || params.width > kMaxWfcSide || params.height > kMaxWfcSide ||
        params.tiles.empty()) {
        return {};
    }
    if (params.tiles.size() > kMaxWfcTiles) {
        if (outBound != nullptr) {
            *outBound = "at most 256 tiles";
        }
        return {};
    }
    switch ((params.tiles.size() + 63) / 64) {
    case 1: return Solve<1>(params, outStats);
    case 2: return Solve<2>(params, outStats);
    case 3: return Solve<3>(params, outStats);
    default: return Solve<4>(params, outStats);
    }
}

} // namespace Orvek::ProceduralGen
