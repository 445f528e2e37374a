// Coordinate-system handles over PROJ, in the manner of PROJ's former interface: a
// handle is made from a definition text, and points go from one handle's system to
// another's. Geographic values are radians with x the longitude and y the latitude,
// whatever axis order the system has elsewhere; projected values are metres, x east.
// Heights pass through unchanged. PROJ's own messages go to the log, never to stderr.
#pragma once

struct UsrProj;

// A handle of the system of definition ("+proj=... +no_defs"; "+type=crs" is added).
// Null when PROJ refuses the definition.
UsrProj *pUsrProjInit(const char *definition);
// Frees a handle; null is ignored.
void vUsrProjFree(UsrProj *handle);
// Transforms count points (x[i*offset], y[i*offset], z[i*offset]; z may be null) from
// src's system into dst's, in place. 0 when every point was transformed; otherwise
// non-zero and each point that failed holds HUGE_VAL in x and y.
int iUsrProjTransform(UsrProj *src, UsrProj *dst, int count, int offset, double *x, double *y,
                      double *z);
