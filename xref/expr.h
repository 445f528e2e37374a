// The expression engine behind "=" operation values: its plain interface.
//
// An engine holds the symbol tables (variables, constants with "PI", the built-in
// functions), every expression compiled into it, and the compile and evaluation errors
// raised since the last vExprClearErrors. Nothing here throws: failures come back as
// -1 / 0 with an error recorded.
//
// The language: numbers (12, 12.5, .5, 1e3, inf, nan), + - * / with the usual
// precedence and left grouping, unary minus, parentheses, calls of the built-ins
// (sqrt sin cos floor ceil round round_n log log10 log2 power min max square), the
// constant PI, and variables: names (letters of Windows-1252, digits, '_', '.') or
// any text between two '%' signs, which read the same-named attribute.
#pragma once

#include "core/attrlist.h"

struct ExpressionEngine;

// A new engine with the built-ins and PI; null when memory runs out.
ExpressionEngine *pExprEngineNew();
// Null does nothing.
void vExprEngineFree(ExpressionEngine *engine);
// Compiles text (without the leading "=") into a new expression: its index, or -1 with
// a compile error recorded. An expression that ends where an operand is wanted ("1 +",
// the empty text) does not compile. label (null: none) says where the expression
// stands; every message of its errors begins with it.
int iExprCompile(ExpressionEngine *engine, const char *text, const char *label = nullptr);
// Lists text as a message of its own among the compile errors (a note of the engine's
// user about what it compiles).
void vExprAddNote(ExpressionEngine *engine, const char *text);
// Compiles against copies of the tables and keeps nothing, not even new names: 1, or 0
// with a compile error recorded.
int boExprCheck(ExpressionEngine *engine, const char *text);
// Evaluates expression #index with its variables taken from the same-named attributes
// of attrs (null: none). A variable is the number its attribute's text begins with when
// the number ends the text or a blank follows it ("7 m" is 7); a missing or empty
// attribute is undefined, any other text ("5abc", "12,5") is no number: both are
// errors. 1 with the value as text (4 decimals, trailing zeros dropped; a value that
// rounds to zero is "0", without a sign) in buf; 0 with buf empty and an evaluation
// error recorded (none for a bad index), also for a result that is not a finite number
// or whose text does not fit in size - 1 characters.
int boExprEvaluate(ExpressionEngine *engine, int index, const AttributeList *attrs, char *buf,
                   int size);
// Compile errors plus evaluation errors.
int iExprGetErrorCount(const ExpressionEngine *engine);
// The message of error #index (compile errors first), translated through the host's
// text lookup; null past the end. Valid until the next request.
const char *sExprGetErrorMessage(ExpressionEngine *engine, int index);
void vExprClearErrors(ExpressionEngine *engine);
int iExprGetFunctionCount(const ExpressionEngine *engine);
// Null for an index outside the table.
const char *sExprGetFunctionName(const ExpressionEngine *engine, int index);
