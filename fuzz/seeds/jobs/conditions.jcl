//CONDJOB  JOB CLASS=A
//S1       EXEC PGM=A
//S2       EXEC PGM=B
//         IF (S1.RC = 0 & S2.RC < 8) | ¬S1.RUN THEN
//S3       EXEC PGM=C
//         IF NOT (S3.ABENDCC = U0100 OR S3.ABEND = TRUE) THEN
//S4       EXEC PGM=D
//         ELSE
//S5       EXEC PGM=E
//         ENDIF
//         ELSE
//         IF RC GT 4
//            AND S2.RC NE 12
//         THEN
//S6       EXEC PGM=F
//         ENDIF
//         ENDIF
//LBL      IF (ABEND) THEN
//         ENDIF
//         IF (S1.RC = 99999 OR ) THEN
//S7       EXEC PGM=G
