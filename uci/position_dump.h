// The "d" command: a text dump of a position for a person at the console.
#pragma once

#include <string>

struct Position;

// The board as an 8 x 8 diagram (rank 8 at the top, White's pieces in upper-case FEN letters,
// empty squares as '.'), then lines "Fen: ", "Key: ", "Checkers: " and "Legal moves (N): ".
// The FEN carries the half-move clock and a move number counted from the last "position"
// command; it reads back to the same position and key. Moves are written as the protocol writes
// them (king takes rook for castling when UCI_Chess960 is on), in alphabetical order.
std::string positionDump(const Position& pos);
