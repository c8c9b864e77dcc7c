//CARDJOB  JOB (1234,56),'CARD IMAGES',CLASS=A                           00010000
//STEP1    EXEC PGM=PROG1,PARM='A LONG PARAMETER THAT RUNS ON TO THE NEXT   X00020000
//             RECORD',REGION=4M   THE COMMENTS FIELD IS DROPPED          00030000
//IN       DD DSN=IT'S.NOT.A.NAME,DISP=SHR,  FIRST RECORD'S COMMENT       00040000
//             UNIT=SYSDA                                                 00050000
//OUT      DD DSN=X.Y,DISP=(,CATLG),SPACE=(CYL,(1,1)),               COMMENT X00060000
//             CONTINUED COMMENT                                          00070000
//SYSIN    DD *                                                           00080000
DATA RECORD 1                                                             00090000
/*                                                                        00100000
