# numeric tests
