$ a large-field GRID whose continuation line was lost
GRID*   1               0               0               0               
*       0               
GRID*   2               0               1               0               

GRID*   3               0               0               1               
*       0               
CTETRA  1       1       1       2       3       3
